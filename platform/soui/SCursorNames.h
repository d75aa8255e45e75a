#pragma once
// The widget attribute "cursor": its names and the system cursors they stand for.

#include "SString.h"
#include "WinUser.h"

namespace SOUI {

// The IDC_ id for a cursor name ("arrow", "hand", "ibeam", "size_we", "sizens", "wait", ...;
// without regard to case or underscores); null for an unknown name.
LPCWSTR CursorIdFromName(const SStringW& name);

}  // namespace SOUI
