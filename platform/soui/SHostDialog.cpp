/*
 * Blocks the caller of DoModal in a loop of the dialog's own until EndDialog stores a code, then
 * returns that code. Closing the window, Esc, Enter and button commands all lead to EndDialog,
 * some of them by way of PressButton and _HandleEvent. m_bHasResult is the state they share: a run
 * starts by clearing it, and the later steps read it to decide whether there is still something to
 * show or wait for.
 */
#include "SHostDialog.h"

#include "SOpenPopups.h"

namespace SOUI {

namespace {

// The test seam of modal runs; set by tests before any dialog runs. UI thread only.
SHostDialog::ModalHook& Hook() {
    static SHostDialog::ModalHook hook;
    return hook;
}

}  // namespace

SHostDialog::SHostDialog(const SStringW& layoutName) : SHostWnd(layoutName) {}

SHostDialog::~SHostDialog() {
    // Destroyed here, while the dialog's own map still answers WM_DESTROY.
    if (IsWindow()) DestroyWindow();
}

void SHostDialog::SetModalHook(ModalHook hook) { Hook() = std::move(hook); }

INT_PTR SHostDialog::DoModal(HWND hParent) {
    if (IsWindow()) return 0;  // already running
    // A menu or drop-down left open would keep the pointer and keys from the dialog.
    SOpenPopups::CancelAll();
    // Cleared before Create, so that the object can run again and a handler that ends the dialog
    // during creation keeps its result.
    m_bHasResult = false;
    m_nRetCode = 0;
    if (hParent == nullptr) hParent = GetForegroundWindow();
    const HWND desktop = GetDesktopWindow();
    const HWND prevActive = GetForegroundWindow();
    bool disabledParent = false;
    // A parent that is already disabled is left alone here and at the end, so a nested dialog
    // cannot enable a window that an outer dialog still blocks.
    if (hParent != nullptr && hParent != desktop && ::IsWindowEnabled(hParent)) {
        ::EnableWindow(hParent, FALSE);
        disabledParent = true;
    }
    if (Create(hParent, WS_POPUP, IsToolWindow() ? WS_EX_TOOLWINDOW : 0) == nullptr) {
        if (disabledParent) ::EnableWindow(hParent, TRUE);
        return 0;
    }
    CenterWindow(hParent);
    SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // The WM_INITDIALOG handler may have ended or destroyed the dialog; then it is never shown.
    if (!m_bHasResult && IsWindow()) {
        ShowWindow(IsToolWindow() ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
        if (!IsToolWindow()) SetForegroundWindow(m_hWnd);
        if (Hook()) {
            if (const std::optional<INT_PTR> code = Hook()(this, m_layoutName)) EndDialog(*code);
        }
        // Checked again after the hook: EndDialog quits only a running loop, so entering it with a
        // result already set would wait for a quit that has been missed.
        if (!m_bHasResult && IsWindow()) m_modalLoop.Run();
    }
    if (IsWindow()) ShowWindow(SW_HIDE);
    // The parent is enabled before the dialog is destroyed, so that it can take the activation
    // back.
    if (disabledParent && ::IsWindow(hParent)) ::EnableWindow(hParent, TRUE);
    if (prevActive != nullptr && ::IsWindow(prevActive)) SetForegroundWindow(prevActive);
    if (IsWindow()) DestroyWindow();
    return m_nRetCode;
}

void SHostDialog::EndDialog(INT_PTR nResult) {
    if (m_bHasResult) return;  // the first end wins
    m_bHasResult = true;
    m_nRetCode = nResult;
    if (IsWindow()) ShowWindow(SW_HIDE);
    if (m_modalLoop.IsRunning()) m_modalLoop.Quit(static_cast<int>(nResult));
}

BOOL SHostDialog::PressButton(int id) {
    SWindow* w = FindChildByID(id);
    if (w == nullptr || !w->IsVisible(TRUE) || w->IsDisabled(TRUE)) return FALSE;
    w->FireCommand();
    return TRUE;
}

BOOL SHostDialog::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() != EVT_CMD) return FALSE;
    const int id = pEvt->idFrom;
    if (id != IDOK && id != IDCANCEL && id != IDCLOSE) return FALSE;
    EndDialog(id);
    return TRUE;
}

BOOL SHostDialog::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    lResult = 0;
    switch (msg) {
    case WM_CLOSE:
        EndDialog(IDCANCEL);
        return TRUE;
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(wParam);
        if (vk != VK_ESCAPE && vk != VK_RETURN) break;
        const SWindow* focus = SWindow::GetWindowFromSwnd(GetFocus());
        const UINT want = vk == VK_ESCAPE ? SC_WANTESCAPE : SC_WANTRETURN;
        // The key then goes on through the base class to the focused widget, as it does when
        // PressButton finds nothing to press.
        if (focus != nullptr && (focus->OnGetDlgCode() & want) != 0) break;
        if (PressButton(vk == VK_ESCAPE ? IDCANCEL : IDOK)) return TRUE;
        break;
    }
    case WM_DESTROY:
        // Ending here also quits the loop, which would otherwise outlive its window.
        if (!m_bHasResult) EndDialog(IDCLOSE);
        break;
    default:
        break;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
