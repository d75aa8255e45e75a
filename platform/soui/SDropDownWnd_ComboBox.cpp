#include "SDropDownWnd_ComboBox.h"

namespace SOUI {

namespace {

bool IsListKey(WPARAM vk) {
    return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
}

}  // namespace

BOOL SDropDownWnd_ComboBox::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || !IsWindow() || pMsg->message != WM_KEYDOWN) return SDropDownWnd::PreTranslateMessage(pMsg);
    if (pMsg->wParam == VK_RETURN) {
        EndDropDown(IDOK);
        return TRUE;
    }
    if (!IsListKey(pMsg->wParam)) return SDropDownWnd::PreTranslateMessage(pMsg);
    // The drop-down never has the keyboard focus on the display: the owner window gets the keys.
    if (pMsg->hwnd != m_hWnd) SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
    return pMsg->hwnd != m_hWnd ? TRUE : FALSE;
}

}  // namespace SOUI
