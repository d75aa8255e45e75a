/*
 * Turns colour text into packed values and keeps them by name. Init sends each attribute through
 * Add, which stores a colour only if ParseColor accepts its text, so a name found by Get has a
 * parsed value. ParseColor can also be used alone, as it touches no table.
 */
#include "SNamedColor.h"

#include <cwctype>
#include <vector>

#include "SKitLog.h"
#include "SAttrNames.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// Reads two hex digits of either case, high digit first: "a3" gives 10 * 16 + 3 = 163. The caller
// has already checked the length, so both positions exist.
bool HexByte(const SStringW& text, int at, BYTE* out) {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        const wchar_t c = text.GetAt(at + i);
        if (!std::iswxdigit(c)) return false;
        v = v * 16 + (std::iswdigit(c) ? c - L'0' : (std::towlower(c) - L'a' + 10));
    }
    *out = static_cast<BYTE>(v);
    return true;
}

bool ParseFunction(const SStringW& text, int count, BYTE out[4]) {
    const int open = text.Find(L'(');
    if (open < 0 || text.GetAt(text.GetLength() - 1) != L')') return false;
    const SStringW inner = text.Mid(open + 1, text.GetLength() - open - 2);
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const int comma = inner.Find(L',', start);
        // A comma must follow each number but the last, so too few or too many numbers fail here.
        // For "1,2,3" with count 3 the commas are at 1 and 3, and the last search finds none.
        if ((comma < 0) != (i == count - 1)) return false;
        int v = 0;
        if (!ParseInt(comma < 0 ? inner.Mid(start) : inner.Mid(start, comma - start), &v) || v < 0 || v > 255) {
            return false;
        }
        out[i] = static_cast<BYTE>(v);
        start = comma + 1;
    }
    return true;
}

}  // namespace

bool SNamedColor::ParseColor(const SStringW& textIn, COLORREF* out) {
    SStringW text(textIn);
    text.Trim(L' ');
    // Alpha starts opaque for the forms without one: "#FF8000" fills three bytes and packs to
    // 0xFF0080FF. `*out` is written only on success.
    BYTE c[4] = {0, 0, 0, 0xFF};
    if (!text.IsEmpty() && text.GetAt(0) == L'#') {
        const int len = text.GetLength();
        if (len != 7 && len != 9) return false;
        for (int i = 0; i < (len - 1) / 2; ++i) {
            if (!HexByte(text, 1 + i * 2, &c[i])) return false;
        }
    } else {
        SStringW lower(text);
        lower.MakeLower();
        if (lower.Find(L"rgba(") == 0) {
            if (!ParseFunction(lower, 4, c)) return false;
        } else if (lower.Find(L"rgb(") == 0) {
            if (!ParseFunction(lower, 3, c)) return false;
        } else {
            return false;
        }
    }
    *out = RGBA(c[0], c[1], c[2], c[3]);
    return true;
}

bool SNamedColor::Add(const SStringW& name, const SStringW& value) {
    COLORREF cr = 0;
    if (name.IsEmpty() || !ParseColor(value, &cr)) {
        SStringW line;
        line.Format(L"uidef: bad colour \"%s\" for \"%s\"", value.c_str(), name.c_str());
        KitLog(line);
        return false;
    }
    // A name added again takes the newer colour.
    m_colors[name] = cr;
    return true;
}

int SNamedColor::Init(pugi::xml_node colorNode) {
    int added = 0;
    for (pugi::xml_attribute a : colorNode.attributes()) {
        if (Add(XmlToWide(a.name()), XmlToWide(a.value()))) ++added;
    }
    return added;
}

bool SNamedColor::Get(const SStringW& name, COLORREF* out) const {
    const auto it = m_colors.find(name);
    if (it == m_colors.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace SOUI
