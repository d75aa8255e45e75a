/*
 * Gives part handlers look-ups that answer null when there is no part window, and a default
 * reaction to timers. The typed look-ups share one template; the plain one asks the part directly.
 */
#include "ISCtrlPartHandler.h"

#include "SButton.h"
#include "SCtrlPart.h"
#include "SImageButton.h"

namespace SOUI {

namespace {

template <class T>
T* FindTyped(const SCtrlPart* part, const SStringW& name) {
    if (part == nullptr) return nullptr;
    return part->FindChildByName2<T>(name, -1);
}

}  // namespace

void ISCtrlPartHandler::OnTimer(UINT_PTR /*timerId*/) {
    // PartWindowList::FanOut stops at the first part that handles a message, so the flag is
    // cleared to let the timer go on.
    if (m_pPartWnd != nullptr) m_pPartWnd->SetMsgHandled(FALSE);
}

SWindow* ISCtrlPartHandler::FindChildByName(SStringW name) const {
    if (m_pPartWnd == nullptr) return nullptr;
    return m_pPartWnd->FindChildByName(name, -1);
}

SButton* ISCtrlPartHandler::FindButton(SStringW name) const { return FindTyped<SButton>(m_pPartWnd, name); }

SWindow* ISCtrlPartHandler::FindSWindow(SStringW name) const { return FindTyped<SWindow>(m_pPartWnd, name); }

SImageButton* ISCtrlPartHandler::FindImageButton(SStringW name) const {
    return FindTyped<SImageButton>(m_pPartWnd, name);
}

}  // namespace SOUI
