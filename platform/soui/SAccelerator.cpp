/*
 * Turns accelerator text into a virtual key and modifier bits. Parse lower-cases the text and
 * walks its plus-separated parts, handing each part that is not a modifier to KeyFromName; the
 * output is written only on success.
 */
#include "SAccelerator.h"

#include <cwctype>

#include "SAttrNames.h"

namespace SOUI {

namespace {

// Expects a trimmed, lower-case, non-empty name and returns 0 for an unknown one. Virtual key
// codes of letters and digits equal their upper-case characters, hence the direct cast.
UINT KeyFromName(const SStringW& key) {
    if (key.GetLength() == 1) {
        const wchar_t c = static_cast<wchar_t>(std::towupper(key.GetAt(0)));
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<UINT>(c);
        return 0;
    }
    if (key == L"esc" || key == L"escape") return VK_ESCAPE;
    if (key == L"enter" || key == L"return") return VK_RETURN;
    if (key == L"tab") return VK_TAB;
    if (key == L"space") return VK_SPACE;
    if (key == L"del" || key == L"delete") return VK_DELETE;
    if (key == L"back" || key == L"backspace") return VK_BACK;
    if (key == L"left") return VK_LEFT;
    if (key == L"right") return VK_RIGHT;
    if (key == L"up") return VK_UP;
    if (key == L"down") return VK_DOWN;
    int n = 0;
    // "f5" gives VK_F1 + 4; a lone "f" was already taken as a letter above.
    if (key.GetAt(0) == L'f' && ParseInt(key.Mid(1), &n) && n >= 1 && n <= 12) return VK_F1 + static_cast<UINT>(n - 1);
    return 0;
}

}  // namespace

bool SAccelerator::Parse(const SStringW& text, SAccelerator* out) {
    SStringW rest(text);
    rest.MakeLower();
    rest.Trim(L' ');
    WORD mods = 0;
    UINT key = 0;
    int start = 0;
    for (;;) {
        const int plus = rest.Find(L'+', start);
        SStringW part = plus < 0 ? rest.Mid(start) : rest.Mid(start, plus - start);
        part.Trim(L' ');
        // Rejects "ctrl++s" and "ctrl+" for the empty part, and "a+b" because the key must come
        // last.
        if (part.IsEmpty() || key != 0) return false;
        // Modifiers count only with a plus after them, so "ctrl" alone falls through to
        // KeyFromName and fails. "ctrl+shift+a" collects 0x02 | 0x01 = 0x03 and the key 'A'.
        if (plus >= 0 && part == L"ctrl") {
            mods |= kCtrl;
        } else if (plus >= 0 && part == L"shift") {
            mods |= kShift;
        } else if (plus >= 0 && part == L"alt") {
            mods |= kAlt;
        } else {
            key = KeyFromName(part);
            if (key == 0) return false;
        }
        if (plus < 0) break;
        start = plus + 1;
    }
    if (key == 0) return false;
    *out = SAccelerator(key, mods);
    return true;
}

}  // namespace SOUI
