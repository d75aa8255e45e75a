#pragma once
// Greedy line wrapping of one paragraph for measurers that have no wrapping of their own:
// lines break after spaces and on either side of a wide (East Asian) character, except before
// closing and after opening punctuation; a word wider than the line is broken between characters.
// Also the shortening of one line with an ellipsis for such measurers.

#include <functional>
#include <string>
#include <vector>

#include "SString.h"

namespace SOUI {

// The character that stands for cut text.
inline constexpr wchar_t kEllipsis = 0x2026;

enum class SEllipsis;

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

    // `text` when it fits `width` (or `mode` is None), else shortened with "…" so it fits:
    // - End: its longest head (without trailing spaces) followed by "…";
    // - Path: the last path part (after the last "\" or "/") stays whole and the folders
    //   before it are cut at their end ("C:\Us…\name.pdf"); without folders, or when the name
    //   with "…" before it is still too wide, its middle gives way ("long…name.pdf") so the
    //   end of the name stays.
    // Just "…" when nothing more fits.
    static SStringW Ellipsize(const SStringW& text, int width, SEllipsis mode,
                              const std::function<int(const SStringW&)>& widthOf);
    // Where the last path part of `text` starts (its separator), npos without one.
    static size_t LastPathSeparator(const std::wstring& text);
};

}  // namespace SOUI
