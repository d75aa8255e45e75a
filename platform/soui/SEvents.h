#pragma once
// Event arguments: the common header (sender, its id and name, the handled count) and the
// kit's event classes. A class's name is the event name; its class test accepts the event name
// and "eventargs". Subscribers count in `handled`; flags such as bCancel are read by the firer.

#include "CPoint.h"
#include "SEventIds.h"
#include "SObject.h"

namespace SOUI {

class EventArgs : public SObject {
    SOUI_CLASS_NAME_EX(EventArgs, SObject, L"eventargs", kObjUndef)
public:
    explicit EventArgs(SObject* pSender);

    virtual int GetEventID() const = 0;
    virtual LPCWSTR GetEventName() const = 0;

    SObject* sender = nullptr;
    int idFrom = 0;
    SStringW nameFrom;
    // Subscribers that returned true.
    UINT handled = 0;
    // False stops the event from going on to the owner or the host when unhandled.
    BOOL bubbleUp = TRUE;
};

// Declares an event class's id, name and constructor (from its sender).
#define SOUI_EVENT_CLASS(Class, Id, Name)                                 \
    SOUI_CLASS_NAME_EX(Class, ::SOUI::EventArgs, Name, kObjUndef)         \
public:                                                                   \
    static constexpr int EventID = Id;                                    \
    static LPCWSTR EventName() { return Name; }                           \
    explicit Class(::SOUI::SObject* pSender) : ::SOUI::EventArgs(pSender) {} \
    int GetEventID() const override { return Id; }                        \
    LPCWSTR GetEventName() const override { return Name; }                \
                                                                          \
private:

class EventCmd : public EventArgs {
    SOUI_EVENT_CLASS(EventCmd, EVT_CMD, L"on_command")
};

// A context menu is about to open at `pt` (screen); a subscriber sets bCancel to stop it.
class EventCtxMenu : public EventArgs {
    SOUI_EVENT_CLASS(EventCtxMenu, EVT_CTXMENU, L"on_conext_menu")
public:
    CPoint pt;
    BOOL bCancel = FALSE;
};

class EventSwndMouseHover : public EventArgs {
    SOUI_EVENT_CLASS(EventSwndMouseHover, EVT_MOUSE_HOVER, L"on_mouse_hover")
};

class EventSwndMouseLeave : public EventArgs {
    SOUI_EVENT_CLASS(EventSwndMouseLeave, EVT_MOUSE_LEAVE, L"on_mouse_leave")
};

class EventSwndStateChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventSwndStateChanged, EVT_STATECHANGED, L"on_state_changed")
public:
    DWORD dwOldState = 0;
    DWORD dwNewState = 0;
    bool CheckState(DWORD flag) const { return ((dwOldState ^ dwNewState) & flag) != 0; }
};

class EventLButtonDown : public EventArgs {
    SOUI_EVENT_CLASS(EventLButtonDown, EVT_MOUSE_LBUTTON_DOWN, L"on_mouse_lbutton_down")
public:
    CPoint pt;
};

class EventLButtonUp : public EventArgs {
    SOUI_EVENT_CLASS(EventLButtonUp, EVT_MOUSE_LBUTTON_UP, L"on_mouse_lbutton_up")
public:
    CPoint pt;
};

class EventKeyDown : public EventArgs {
    SOUI_EVENT_CLASS(EventKeyDown, EVT_KEYDOWN, L"on_key_down")
public:
    UINT nChar = 0;
    UINT nFlags = 0;
    bool bCancel = false;
};

class EventSetFocus : public EventArgs {
    SOUI_EVENT_CLASS(EventSetFocus, EVT_SETFOCUS, L"on_set_focus")
};

class EventKillFocus : public EventArgs {
    SOUI_EVENT_CLASS(EventKillFocus, EVT_KILLFOCUS, L"on_kill_focus")
};

class EventSwndVisibleChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventSwndVisibleChanged, EVT_VISIBLECHANGED, L"on_visible_changed")
public:
    BOOL bVisible = FALSE;
};

class EventItemPanelClick : public EventArgs {
    SOUI_EVENT_CLASS(EventItemPanelClick, EVT_ITEMPANEL_CLICK, L"on_itempanel_click")
};

class EventTabSelChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventTabSelChanging, EVT_TAB_SELCHANGING, L"on_tab_sel_changing")
public:
    int uOldSel = -1;
    int uNewSel = -1;
    BOOL bCancel = FALSE;
};

class EventTabSelChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventTabSelChanged, EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
public:
    int uOldSel = -1;
    int uNewSel = -1;
};

class EventLBSelChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventLBSelChanging, EVT_LB_SELCHANGING, L"on_listbox_sel_changing")
public:
    int nNewSel = -1;
    int nOldSel = -1;
    BOOL bCancel = FALSE;
};

class EventLBSelChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventLBSelChanged, EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
public:
    int nNewSel = -1;
    int nOldSel = -1;
};

class EventLVSelChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventLVSelChanging, EVT_LV_SELCHANGING, L"on_listview_select_changing")
public:
    int iOldSel = -1;
    int iNewSel = -1;
    BOOL bCancel = FALSE;
};

class EventLVSelChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventLVSelChanged, EVT_LV_SELCHANGED, L"on_listview_select_changed")
public:
    int iOldSel = -1;
    int iNewSel = -1;
};

class EventHeaderClick : public EventArgs {
    SOUI_EVENT_CLASS(EventHeaderClick, EVT_HEADER_CLICK, L"on_header_click")
public:
    int iItem = -1;
};

class EventHeaderItemChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventHeaderItemChanging, EVT_HEADER_ITEMCHANGING, L"on_header_item_changing")
public:
    int iItem = -1;
    int nWidth = 0;
};

class EventHeaderItemChanged : public EventArgs {
    SOUI_EVENT_CLASS(EventHeaderItemChanged, EVT_HEADER_ITEMCHANGED, L"on_header_item_changed")
public:
    int iItem = -1;
    int nWidth = 0;
};

class EventHeaderItemSwap : public EventArgs {
    SOUI_EVENT_CLASS(EventHeaderItemSwap, EVT_HEADER_ITEMSWAP, L"on_header_item_swap")
public:
    int iOldIndex = -1;
    int iNewIndex = -1;
};

class EventHeaderRelayout : public EventArgs {
    SOUI_EVENT_CLASS(EventHeaderRelayout, EVT_HEADER_RELAYOUT, L"on_header_relayout")
};

class EventCBSelChange : public EventArgs {
    SOUI_EVENT_CLASS(EventCBSelChange, EVT_CB_SELCHANGE, L"on_combobox_sel_change")
public:
    int nCurSel = -1;
};

// A slider's value moved by the user (bRelease FALSE), or the button let go of it (TRUE).
class EventSliderPos : public EventArgs {
    SOUI_EVENT_CLASS(EventSliderPos, EVT_SLIDER_POS, L"on_slider_pos")
public:
    int nPos = 0;
    BOOL bRelease = FALSE;
};

class EventRENotify : public EventArgs {
    SOUI_EVENT_CLASS(EventRENotify, EVT_RE_NOTIFY, L"on_richedit_notify")
public:
    DWORD iNotify = 0;
    LPVOID pv = nullptr;
    HRESULT hr = S_OK;
};

}  // namespace SOUI
