/*
 * Tries ParseInt first, then reads the digits after 0x or 0X as hex, refusing text with anything
 * left over, such as 0x1g.
 */
#include "ParseDecOrHex.h"

#include <cwchar>
#include <string>

#include "SAttrNames.h"

namespace SOUI {

bool ParseDecOrHex(const SStringW& text, int* out) {
    if (ParseInt(text, out)) return true;
    const std::wstring s(text.c_str());
    if (s.size() < 3 || s[0] != L'0' || (s[1] != L'x' && s[1] != L'X')) return false;
    wchar_t* end = nullptr;
    const unsigned long v = std::wcstoul(s.c_str() + 2, &end, 16);
    if (end == s.c_str() + 2 || *end != L'\0') return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace SOUI
