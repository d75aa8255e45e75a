#pragma once
// Case changes of identifiers (file extensions, format names) with ASCII rules: the answer
// must not depend on the locale, and the "C" locale's towlower maps only ASCII anyway.

#include <string>
#include <string_view>

constexpr wchar_t AsciiToLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }
constexpr wchar_t AsciiToUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; }

inline std::wstring AsciiLower(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = AsciiToLower(c);
    return out;
}

inline std::wstring AsciiUpper(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = AsciiToUpper(c);
    return out;
}
