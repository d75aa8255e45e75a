#pragma once
// The kit's messages to widgets, with the program's numbers.

#include "WinUser.h"

namespace SOUI {

// wParam: the new scale percent. Sent to a window and each of its descendants.
constexpr UINT UM_SETSCALE = WM_USER + 1000;  // 2024
// The language table changed: texts are translated again. Sent to the whole subtree.
constexpr UINT UM_SETLANGUAGE = WM_USER + 1001;  // 2025
// The input method's composition changed: lParam points to its text (const SStringW*, empty when
// it ended), wParam is its cursor in characters. Sent to the focused widget.
constexpr UINT UM_IMEPREEDIT = WM_USER + 1002;  // 2026
// A widget timer fired; wParam: the widget's own timer id.
constexpr UINT UM_SWNDTIMER = WM_USER + 5432;  // 6456

}  // namespace SOUI
