#pragma once
// A host run modally: DoModal ends every open popup, creates the window owned by the parent,
// disables the parent, sends WM_INITDIALOG, shows it and runs the dialog's own loop until
// EndDialog; then hides,
// re-enables, reactivates and destroys. The first EndDialog sets the result; later ones change
// nothing. WM_CLOSE ends with 2; Esc and Enter press the widgets with ids 2 and 1 unless the
// focused widget wants the key; destroyed without a result ends with 8; commands from widgets
// with ids 1, 2 and 8 end it with that id.

#include <functional>
#include <optional>

#include "SHostWnd.h"

namespace SOUI {

class SHostDialog : public SHostWnd {
public:
    explicit SHostDialog(const SStringW& layoutName = SStringW());
    ~SHostDialog() override;

    // The end code; 0 when the window could not be created.
    virtual INT_PTR DoModal(HWND hParent = nullptr);
    virtual void EndDialog(INT_PTR nResult);
    bool HasResult() const { return m_bHasResult; }
    INT_PTR GetResult() const { return m_nRetCode; }
    bool IsInModalLoop() const { return m_modalLoop.IsRunning() != FALSE; }

    // The dialog's own loop.
    SMessageLoop* GetMsgLoop() override { return &m_modalLoop; }

    // Tests: called after the dialog is shown, before its loop runs, with the dialog and its
    // layout name; a code ends the dialog with it, none lets it run. Empty removes the hook.
    using ModalHook = std::function<std::optional<INT_PTR>(SHostDialog* dlg, const SStringW& layoutName)>;
    static void SetModalHook(ModalHook hook);

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    // Esc or Enter: presses the visible, enabled widget with `id` (fires its command).
    BOOL PressButton(int id);

private:
    SMessageLoop m_modalLoop;
    bool m_bHasResult = false;
    INT_PTR m_nRetCode = 0;
};

}  // namespace SOUI
