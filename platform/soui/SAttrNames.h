#pragma once
// Attribute-name helpers shared by the kit's SetAttribute implementations.

#include <initializer_list>
#include <utility>

#include "SLayoutSize.h"
#include "SString.h"

namespace SOUI {

inline SStringW LowerName(const SStringW& name) {
    SStringW n(name);
    n.MakeLower();
    return n;
}

// A whole decimal integer (optional sign); false for anything else.
bool ParseInt(const SStringW& text, int* out);

// The size member a lower-case attribute name stands for, from (name, member) pairs; null when
// the name is none of them.
inline SLayoutSize* FindNamedSize(const SStringW& lowerName,
                                  std::initializer_list<std::pair<const wchar_t*, SLayoutSize*>> sizes) {
    for (const auto& entry : sizes) {
        if (lowerName == entry.first) return entry.second;
    }
    return nullptr;
}

}  // namespace SOUI
