#pragma once
// Attribute-name helpers shared by the kit's SetAttribute implementations.

#include "SString.h"

namespace SOUI {

inline SStringW LowerName(const SStringW& name) {
    SStringW n(name);
    n.MakeLower();
    return n;
}

// A whole decimal integer (optional sign); false for anything else.
bool ParseInt(const SStringW& text, int* out);

}  // namespace SOUI
