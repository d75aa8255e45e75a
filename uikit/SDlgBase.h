#pragma once
// Base of every modal dialog of the program: the kit's dialog plus the layout's theme styles
// in a style pool of its own, the fan-out of host messages to registered control parts, and
// DPI scaling. It runs on the process-wide modal stack with a mask over its owner. Usually a
// local of the code that runs it. UI thread only.
//
// Message map, in order: after the kit's WM_CREATE the tooltip manager replaces the kit's
// default tooltip, and leaves again at WM_DESTROY; WM_INITDIALOG starts the mask-follow timer;
// WM_DISPLAYCHANGE keeps the minimum size (handled, 0); WM_COPYDATA, WM_COMMAND, WM_TIMER and
// messages from WM_USER on fan out to the parts (a part that handles one ends it with 0),
// except the mask-follow tick while a mask exists (the mask follows, 0); then the kit dialog's
// and host's maps; then the DPI step.

#include <memory>

#include "IDlgRecall.h"
#include "PartWindowList.h"
#include "SDpiHandler.h"
#include "SHostDialog.h"
#include "SStylePool.h"

namespace SOUI {

class SDlgBaseWnd;

class SDlgBase : public SHostDialog, public IDlgRecall, public SDpiHandler<SDlgBase> {
public:
    // Every dialog ticks this timer from WM_INITDIALOG on; the owner mask follows on it.
    static constexpr UINT_PTR kMaskFollowTimerId = 2022072717;
    static constexpr UINT kMaskFollowMs = 500;

    // `layoutName`: "TYPE:name", e.g. "LAYOUT:XML_TIP".
    explicit SDlgBase(const SStringW& layoutName);
    ~SDlgBase() override;

    // The dialog's own loop while its modal run is going, else the application's main loop;
    // tooltips made meanwhile filter the loop that is running.
    SMessageLoop* GetMsgLoop() override;
    // Theme styles first, so their classes resolve while the widgets are made.
    BOOL InitFromXml(pugi::xml_node xmlNode) override;
    // Runs the dialog on the modal stack: a mask over a visible owner (not the desktop) while it
    // runs, the owner enabled again afterwards (a registered window only once no dialog is left)
    // and focused if it had the focus. Leaves the stack when it returns, also when its window
    // could not be made (0).
    INT_PTR DoModal(HWND hOwner) override;
    // Ends the dialog and recalls every dialog opened after it.
    void EndDialog(INT_PTR nResult) override;
    // Over the stack's top owner; with only the desktop there, over the newest registered
    // window that lives, even hidden or minimised.
    virtual INT_PTR DoModal();

    // IDlgRecall
    int Recall() override;
    HWND GetHwnd() const override { return m_hWnd; }

    // The mask over the owner while the dialog runs over a visible owner; null otherwise.
    SDlgBaseWnd* GetMaskWnd() const { return m_mask.get(); }
    HWND GetMaskOwner() const { return m_hMaskOwner; }

    // Parts hear the host's messages in registration order (no duplicate check).
    void RegisterPart(SWindow* part) { m_parts.Add(part); }
    void UnregisterPart(SWindow* part) { m_parts.Remove(part); }
    const PartWindowList& GetParts() const { return m_parts; }
    const SStylePool& GetThemeStylePool() const { return m_stylePool; }
    bool IsInModalRun() const { return m_bInModalLoop; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    // Lays the mask over a visible owner (not the desktop) and disables both; false: no mask.
    bool OpenMask(HWND hOwner);
    // Removes the mask, then brings the owner back (foreground, enabled, focused if it was).
    void CloseMask(bool ownerHadFocus);

    PartWindowList m_parts;
    SStylePool m_stylePool;
    std::shared_ptr<SDlgBaseWnd> m_mask;
    HWND m_hMaskOwner = nullptr;
    bool m_bInModalLoop = false;
};

}  // namespace SOUI
