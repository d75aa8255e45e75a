#pragma once
// The message box of start-up failures, before any window of the program exists: always a
// line "<caption>: <text>" on stderr, and a system-modal GTK dialog when a display exists.
// UI thread.

#include <string>

void ShowStartupMessage(const std::wstring& text, const std::wstring& caption);

// ShowStartupMessage, then the process ends with `exitCode` (the Windows -1 becomes 255), also
// from inside a window's creation: static objects are not destroyed, only the at_quick_exit
// clean-ups run.
[[noreturn]] void ExitWithStartupMessage(const std::wstring& text, const std::wstring& caption, int exitCode);
