#pragma once
// Keyboard input for edit tests: key presses, releases and characters posted to a host in
// order and dispatched, as the GTK input layer would post them.

#include <vector>

#include "MessagePump.h"
#include "WinUser.h"

namespace key_ops {

// A message to the host: a key press or release, a character, a modifier held or let go.
struct Op {
    UINT msg;
    WPARAM w;
};
inline Op Char(wchar_t ch) { return {WM_CHAR, static_cast<WPARAM>(ch)}; }
inline Op Down(UINT vk) { return {WM_KEYDOWN, vk}; }
inline Op Up(UINT vk) { return {WM_KEYUP, vk}; }

inline void Send(HWND host, const std::vector<Op>& ops) {
    for (const Op& op : ops) PostMessageW(host, op.msg, op.w, 1);
    win32::PumpPending();
}

}  // namespace key_ops
