#pragma once
// A rich edit ("chatedit") that asks for link notifications and announces the Return key:
// every Return key-down fires "on_chatedit_key_return" first, then goes on to the edit's own
// handling, so a multi-line chat edit still breaks the line. Owned by its parent window; UI
// thread only.

#include "SEvents.h"
#include "SRichEdit.h"

namespace SOUI {

constexpr int EVT_CHATEDIT_KEY_RETURN = 10000500;

class EventChatEditKeyReturn : public EventArgs {
    SOUI_EVENT_CLASS(EventChatEditKeyReturn, EVT_CHATEDIT_KEY_RETURN, L"on_chatedit_key_return")
};

class SChatEdit : public SRichEdit {
    SOUI_CLASS_NAME(SChatEdit, SRichEdit, L"chatedit")
public:
    SChatEdit();

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

}  // namespace SOUI
