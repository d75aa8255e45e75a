/*
 * Reads an attribute's text as a decimal int, writing the caller's value on success alone.
 */
#include "SAttrNames.h"

#include <cerrno>
#include <climits>
#include <cwchar>

namespace SOUI {

bool ParseInt(const SStringW& textIn, int* out) {
    SStringW text(textIn);
    text.Trim(L' ');
    if (text.IsEmpty()) return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long v = std::wcstol(text.c_str(), &end, 10);
    // Leftover characters fail, so "12px" is refused, as is a value beyond int.
    if (end == text.c_str() || *end != L'\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace SOUI
