#pragma once
// The system cursors as the display names them, for presenters that show a window's cursor.

#include "WinUser.h"

namespace win32 {

// The CSS cursor name ("default", "pointer", "text", ...) of a handle from LoadCursorW;
// "default" for anything else.
const char* CursorCssName(HCURSOR cursor);

}  // namespace win32
