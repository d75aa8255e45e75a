#pragma once
// Integer attributes of the program's widgets: decimal, or hex with a 0x prefix.

#include "SString.h"

namespace SOUI {

// False, with `out` untouched, for anything else.
bool ParseDecOrHex(const SStringW& text, int* out);

}  // namespace SOUI
