/*
 * Rewrites a text character by character for a quoted JavaScript literal, using a short escape
 * where the switch has one, a hex escape for other risky characters and a plain copy for the rest.
 */
#include "JsStringEscape.h"

namespace {

// "\xHH" for a character up to U+00FF, else "\uHHHH" (upper-case hex).
std::wstring HexEscape(wchar_t ch) {
    constexpr const wchar_t* kHex = L"0123456789ABCDEF";
    const auto code = static_cast<unsigned>(ch);
    const int digits = code <= 0xFF ? 2 : 4;
    std::wstring out = digits == 2 ? L"\\x" : L"\\u";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    return out;
}

}  // namespace

std::wstring EscapeJsString(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (const wchar_t ch : text) {
        switch (ch) {
        case L'\\': out += L"\\\\"; break;
        case L'\'': out += L"\\'"; break;
        case L'"': out += L"\\\""; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        case L'<':
        case L'>':
        case 0x2028:
        case 0x2029:
        case 0x7F: out += HexEscape(ch); break;
        default:
            // Control characters without a case above, NUL included.
            if (ch < 0x20) {
                out += HexEscape(ch);
            } else {
                out += ch;
            }
            break;
        }
    }
    return out;
}
