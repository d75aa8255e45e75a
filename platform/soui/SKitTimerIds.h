#pragma once
// Timer ids the hosts use on their own windows. They start at 0xC0000000, above every id the
// program sets (its largest is 2022072717).

#include "WinUser.h"

namespace SOUI {

constexpr UINT_PTR kKitTimerFirst = 0xC0000000u;
// The 10 ms frame of timeline handlers.
constexpr UINT_PTR kTimelineTimerId = 0xC0000000u;
// Widget timers are numbered from here on, one id per (widget, timer).
constexpr UINT_PTR kSwndTimerFirst = 0xC0000100u;
constexpr UINT kTimelineIntervalMs = 10;

inline bool IsKitTimerId(UINT_PTR id) { return id >= kKitTimerFirst; }

}  // namespace SOUI
