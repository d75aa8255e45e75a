#pragma once
// The work area a maximised window takes. One replaceable answer, so the screen layer can give
// each window its monitor's work area; until one is installed it is the desktop rectangle.

#include <functional>

#include "WinUser.h"

namespace win32 {

using WorkAreaSource = std::function<RECT(HWND)>;

// Screen pixels for `hwnd`. The source runs on the calling thread (a window's owner); an empty
// rectangle from it means "not known" and gives the default.
RECT WorkAreaFor(HWND hwnd);
// Installs the source (an empty function restores the default). Any thread.
void SetWorkAreaSource(WorkAreaSource source);

}  // namespace win32
