/*
 * Swaps the tooltip manager in when the drop-down window is created and takes it out when the
 * window is destroyed. The flag is read only at WM_CREATE, so it must be set before the window is
 * made.
 */
#include "SDropDownWndEx_ComboBox.h"

#include "TooltipManagerSwap.h"

namespace SOUI {

SDropDownWndEx_ComboBox::~SDropDownWndEx_ComboBox() {
    // Here, so the tooltip manager still leaves through this class's WM_DESTROY.
    if (IsWindow()) DestroyWindow();
}

BOOL SDropDownWndEx_ComboBox::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                                   DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    if (msg == WM_CREATE) {
        lResult = OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
        // A nonzero OnCreate result means creation failed, so nothing is installed.
        if (lResult == 0 && m_bOwnToolTip) InstallTooltipManager(*this);
        return TRUE;
    }
    if (msg == WM_DESTROY) RemoveTooltipManager(*this);
    return SDropDownWnd_ComboBox::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
