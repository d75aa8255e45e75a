#pragma once
// Greedy line wrapping of one paragraph for measurers that have no wrapping of their own:
// lines break after spaces and on either side of a wide (East Asian) character, except before
// closing and after opening punctuation; a word wider than the line is broken between characters.

#include <functional>
#include <string>
#include <vector>

#include "SString.h"

namespace SOUI {

class SLineWrap {
public:
    // The lines `paragraph` (no line feeds) wraps to at `width` pixels; `widthOf` measures a
    // piece of text. Lines drop their trailing spaces; every line keeps at least one
    // character. `width` <= 0 wraps nothing.
    static std::vector<SStringW> Wrap(const SStringW& paragraph, int width,
                                      const std::function<int(const SStringW&)>& widthOf);

    // Whether a line may end between `before` and `after`.
    static bool CanBreakBetween(wchar_t before, wchar_t after);
    // `s` without the spaces (also tabs and ideographic spaces) at its end.
    static std::wstring TrimSpacesRight(std::wstring s);
};

}  // namespace SOUI
