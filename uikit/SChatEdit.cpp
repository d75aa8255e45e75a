#include "SChatEdit.h"

namespace SOUI {

SChatEdit::SChatEdit() {
    m_evtSet.AddEvent(EventChatEditKeyReturn::EventID, EventChatEditKeyReturn::EventName());
    const LRESULT mask = SSendMessage(EM_GETEVENTMASK);
    SSendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(static_cast<DWORD>(mask) | ENM_LINK));
}

void SChatEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_RETURN) {
        // Subscribers see the text as typed, before the edit breaks the line.
        EventChatEditKeyReturn evt(this);
        FireEvent(evt);
    }
    SRichEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

}  // namespace SOUI
