#pragma once
// The hosts' private messages. They stay inside 0xB000-0xB0FF so they never meet the
// program's own numbers (1035-1957, 11025, 31027).

#include "WinUser.h"

namespace SOUI {

constexpr UINT kHostMsgFirst = 0xB000;
// Posted once when a widget asks for a new layout; coalesced until handled.
constexpr UINT UM_HOST_RELAYOUT = 0xB000;
// Posted to wake a modal loop after EndDialog from a send served inside GetMessageW.
constexpr UINT UM_HOST_ENDMODAL = 0xB001;
// Posted by a presenter when the window system moved or sized the window (coalesced until
// handled; the presenter keeps the rectangle) or changed its state (wParam: SIZE_ type).
constexpr UINT UM_HOST_NATIVERECT = 0xB010;
constexpr UINT UM_HOST_NATIVESTATE = 0xB011;
// Posted by a presenter for each composition state of the input method; the host takes it
// (TakePreedit) and sends it to the focused widget as UM_IMEPREEDIT.
constexpr UINT UM_HOST_IMEPREEDIT = 0xB020;
// Posted by a presenter when the window system broke a popup's hold on the input
// (IHostPresenter::OnHostHoldInput): the popup can no longer see presses outside it.
constexpr UINT UM_HOST_HOLDLOST = 0xB030;
constexpr UINT kHostMsgLast = 0xB0FF;

inline bool IsHostPrivateMsg(UINT msg) { return msg >= kHostMsgFirst && msg <= kHostMsgLast; }

}  // namespace SOUI
