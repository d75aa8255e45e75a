#pragma once
// Wide text measured and ordered as UTF-16 code units, as the program's stored orders and length
// limits count it, although wide strings hold UTF-32 here.

#include <cstddef>
#include <string_view>

// Code units of `text` in UTF-16: a character above U+FFFF takes two.
inline size_t Utf16Length(std::wstring_view text) {
    size_t units = text.size();
    for (const wchar_t c : text) {
        if (static_cast<unsigned long>(c) > 0xFFFF) ++units;
    }
    return units;
}

// Orders like a comparison of UTF-16 code units: characters U+E000..U+FFFF sort after every
// character above U+FFFF, whose lead surrogates (D800..DBFF) come before them.
struct Utf16Less {
    static constexpr unsigned long Rank(wchar_t c) {
        const auto v = static_cast<unsigned long>(c);
        return v >= 0xE000 && v <= 0xFFFF ? v + 0x200000 : v;
    }
    bool operator()(std::wstring_view a, std::wstring_view b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return Rank(a[i]) < Rank(b[i]);
        }
        return a.size() < b.size();
    }
};
