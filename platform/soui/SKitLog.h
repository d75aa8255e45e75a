#pragma once
// The kit's log: one line per call, to the sink the application has installed, else to the
// debug output (with a line end).

#include "SString.h"

namespace SOUI {

void KitLog(const SStringW& line);

}  // namespace SOUI
