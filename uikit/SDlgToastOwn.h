#pragma once
// The program's one toast: optional icon and lines of white text on a dark rounded panel,
// centred over the top owner window. Callers use SDlgToastOwn::Instance().Show(text, skin);
// start-up creates its window hidden before the main window and destroys it after the main
// loop. UI thread only.

#include <functional>
#include <vector>

#include "CSingleton.h"
#include "SDlgToastBase.h"

namespace SOUI {

class SImageWnd;

class SDlgToastOwn : public SDlgToastBase, public CSingleton<SDlgToastOwn> {
    friend class CSingleton<SDlgToastOwn>;

public:
    // The window the toast centres over at each show (visible and not minimised), else the
    // middle of the work area it is on. The modal stack's top owner unless a test sets another.
    using TopOwnerSource = std::function<HWND()>;

    // One line of `text` (none when it is empty) with the icon of `iconSkin` (none when empty
    // or unknown), shown at once; replaces what a visible toast shows and restarts its count.
    SDlgToastOwn& Show(const SStringW& text, const SStringW& iconSkin);
    // The lines of the next show: `text` alone, or none when it is empty.
    void SetLines(const SStringW& text);

    void SetTopOwnerSource(TopOwnerSource source) { m_topOwner = std::move(source); }
    bool IsInitialised() const { return m_bInitialised; }
    const std::vector<SStringW>& GetLines() const { return m_lines; }
    const std::vector<SWindow*>& GetLineWindows() const { return m_lineWindows; }
    const SStringW& GetIconSkin() const { return m_iconSkin; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    // Icon, one text control per line (either hidden when empty), size to content, centred
    // over the top owner.
    void RebuildContent() override;

private:
    SDlgToastOwn();

    bool m_bInitialised = false;
    SStringW m_iconSkin;
    std::vector<SStringW> m_lines;
    std::vector<SWindow*> m_lineWindows;  // children of m_lineBox
    SWindow* m_lineBox = nullptr;
    SImageWnd* m_icon = nullptr;
    TopOwnerSource m_topOwner;
};

}  // namespace SOUI
