#pragma once
// Event ids of the kit's widgets. Ids and names that the program's code subscribes to are
// fixed; events known only by a name get an id of ours from the 8000 block.

namespace SOUI {

constexpr int EVT_MOUSE_HOVER = 9000;
constexpr int EVT_MOUSE_LEAVE = 9001;
constexpr int EVT_CMD = 10000;
constexpr int EVT_CTXMENU = 10001;
constexpr int EVT_ITEMPANEL_CLICK = 10007;
constexpr int EVT_LB_SELCHANGING = 12000;
constexpr int EVT_LB_SELCHANGED = 12001;
constexpr int EVT_TAB_SELCHANGING = 13000;
constexpr int EVT_TAB_SELCHANGED = 13001;
constexpr int EVT_LV_SELCHANGING = 15100;
constexpr int EVT_LV_SELCHANGED = 15101;
constexpr int EVT_HEADER_CLICK = 18000;
constexpr int EVT_HEADER_ITEMCHANGING = 18001;
constexpr int EVT_HEADER_ITEMCHANGED = 18002;
constexpr int EVT_HEADER_ITEMSWAP = 18003;
constexpr int EVT_HEADER_RELAYOUT = 18004;
constexpr int EVT_CB_SELCHANGE = 19000;

// Ours.
constexpr int EVT_STATECHANGED = 8000;
constexpr int EVT_MOUSE_LBUTTON_DOWN = 8001;
constexpr int EVT_MOUSE_LBUTTON_UP = 8002;
constexpr int EVT_SLIDER_POS = 8010;
constexpr int EVT_RE_NOTIFY = 8020;
constexpr int EVT_KEYDOWN = 8030;
constexpr int EVT_SETFOCUS = 8040;
constexpr int EVT_KILLFOCUS = 8041;
constexpr int EVT_VISIBLECHANGED = 8050;

}  // namespace SOUI
