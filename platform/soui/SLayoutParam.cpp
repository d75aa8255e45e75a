/*
 * Turns the text of placement attributes into anchors, sizes, weight, gravity and outer spacing.
 * SetAttribute matches the lower-cased name, hands the text to a parser and stores the result only
 * once the whole value has parsed, so a bad value is logged and the earlier setting stays in
 * force. Lists go through SplitComma and lengths through SLayoutSize::Parse. Lengths keep their
 * unit here; ExtendPx turns the spacing into pixels when it is given a scale.
 */
#include "SLayoutParam.h"

#include <cwchar>
#include <vector>

#include "SKitLog.h"

namespace SOUI {

namespace {

// Empty parts are kept: "1,,2" gives three parts and empty text gives one. Callers refuse such
// input by the count, or because an empty part does not parse.
std::vector<SStringW> SplitComma(const SStringW& value) {
    std::vector<SStringW> parts;
    int start = 0;
    for (;;) {
        const int comma = value.Find(L',', start);
        SStringW part = comma < 0 ? value.Mid(start) : value.Mid(start, comma - start);
        part.Trim(L' ');
        parts.push_back(part);
        if (comma < 0) break;
        start = comma + 1;
    }
    return parts;
}

bool ParseFloat(const SStringW& text, float* out) {
    if (text.IsEmpty()) return false;
    wchar_t* end = nullptr;
    const float v = std::wcstof(text.c_str(), &end);
    // The number must reach the end of the text, so "0.5" passes and "0.5x" fails.
    if (end == text.c_str() || *end != L'\0') return false;
    *out = v;
    return true;
}

void LogBadValue(const SStringW& name, const SStringW& value) {
    SStringW line;
    line.Format(L"layout: bad value \"%s\" for \"%s\"", value.c_str(), name.c_str());
    KitLog(line);
}

// `farCoord`: the third or fourth coordinate, where "@" may give a size instead.
bool ParseAnchor(const SStringW& token, bool farCoord, SPosAnchor* out) {
    if (token.IsEmpty()) return false;
    SPosAnchor a;
    SStringW rest = token;
    const wchar_t first = token.GetAt(0);
    // In the first two coordinates "@" falls through to the last branch and is refused, as a size
    // needs a near edge to count from.
    if (first == L'@' && farCoord) {
        a.type = SPosAnchor::kSize;
        rest = token.Mid(1);
    } else if (first == L'-') {
        // The minus is a prefix here, not a sign: "-10" becomes kFar with the value 10.
        a.type = SPosAnchor::kFar;
        rest = token.Mid(1);
    } else if (first == L'%') {
        a.type = SPosAnchor::kPercent;
        rest = token.Mid(1);
    } else if (first == L'|') {
        a.type = SPosAnchor::kCenter;
        rest = token.Mid(1);
    } else if (first == L'[') {
        a.type = SPosAnchor::kPrevSibling;
        rest = token.Mid(1);
    } else if (!(std::iswdigit(first) || first == L'.')) {
        return false;  // "{", "]" and the like are not ours
    }
    // Only these two anchors can be offset either way, so only they take a sign after the prefix.
    // "[-4" becomes kPrevSibling with negative set and the value 4.
    if ((a.type == SPosAnchor::kCenter || a.type == SPosAnchor::kPrevSibling) && !rest.IsEmpty() &&
        (rest.GetAt(0) == L'-' || rest.GetAt(0) == L'+')) {
        a.negative = rest.GetAt(0) == L'-';
        rest = rest.Mid(1);
    }
    // Refuses a bare prefix such as "|" and a second sign, as in "--5" or "|-+5".
    if (rest.IsEmpty() || rest.GetAt(0) == L'-' || rest.GetAt(0) == L'+') return false;
    // A percentage is a plain number without a unit, so "%50dp" fails. "%50" is stored as 50, not
    // 0.5, and its px unit carries no meaning.
    if (a.type == SPosAnchor::kPercent) {
        float v = 0;
        if (!ParseFloat(rest, &v) || v < 0) return false;
        a.value = SLayoutSize(v, SLayoutSize::px);
    } else if (!a.value.Parse(rest) || !a.value.isSpecified()) {
        return false;
    }
    *out = a;
    return true;
}

}  // namespace

bool SLayoutParam::ParsePos(const SStringW& value) {
    const std::vector<SStringW> parts = SplitComma(value);
    if (parts.size() != 2 && parts.size() != 4) return false;
    SPosAnchor parsed[4];
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParseAnchor(parts[i], i >= 2, &parsed[i])) return false;
    }
    // Copied only after every coordinate has parsed, so a bad fourth one cannot leave a
    // half-changed position. With two coordinates, pos[2] and pos[3] keep their old values and
    // nPosCount tells readers to ignore them.
    for (size_t i = 0; i < parts.size(); ++i) pos[i] = parsed[i];
    nPosCount = static_cast<int>(parts.size());
    return true;
}

// Horizontal and vertical words share one result, so "top" is accepted where "left" is meant.
// `out` is untouched on failure.
bool SLayoutParam::ParseGravity(const SStringW& value, SGravity* out) {
    SStringW v(value);
    v.Trim(L' ');
    v.MakeLower();
    if (v == L"left" || v == L"top") {
        *out = SGravity::kStart;
    } else if (v == L"center" || v == L"centre") {
        *out = SGravity::kCenter;
    } else if (v == L"right" || v == L"bottom") {
        *out = SGravity::kEnd;
    } else {
        return false;
    }
    return true;
}

bool SLayoutParam::ParseLengths4(const SStringW& value, SLayoutSize out[4]) {
    const std::vector<SStringW> parts = SplitComma(value);
    SLayoutSize v[4];
    if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!v[i].Parse(parts[i]) || !v[i].isSpecified()) return false;
    }
    // "4" fills all four sides; "4,8" becomes left 4, top 8, right 4, bottom 8.
    if (parts.size() == 1) v[1] = v[2] = v[3] = v[0];
    if (parts.size() == 2) {
        v[2] = v[0];
        v[3] = v[1];
    }
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return true;
}

// Each side is rounded on its own: 3dp at scale 150 is 4.5 and becomes 5 pixels.
CRect SLayoutParam::ExtendPx(int scale) const {
    return CRect(extend[0].toPixelSize(scale), extend[1].toPixelSize(scale), extend[2].toPixelSize(scale),
                 extend[3].toPixelSize(scale));
}

HRESULT SLayoutParam::SetAttribute(const SStringW& nameIn, const SStringW& value) {
    SStringW name(nameIn);
    name.MakeLower();
    bool ok = true;
    if (name == L"pos") {
        ok = ParsePos(value);
    } else if (name == L"offset") {
        const std::vector<SStringW> parts = SplitComma(value);
        float x = 0, y = 0;
        // Offsets are plain fractions and may be negative: "-0.5,0" stores -0.5 for x.
        ok = parts.size() == 2 && ParseFloat(parts[0], &x) && ParseFloat(parts[1], &y);
        if (ok) {
            fOffsetX = x;
            fOffsetY = y;
        }
    } else if (name == L"size") {
        const std::vector<SStringW> parts = SplitComma(value);
        SLayoutSize w, h;
        // Sizes may be the special -1 and -2; the minimums below also demand isSpecified, which
        // shuts these out.
        ok = parts.size() == 2 && w.Parse(parts[0]) && h.Parse(parts[1]);
        if (ok) {
            width = w;
            height = h;
        }
    } else if (name == L"width" || name == L"height") {
        SLayoutSize v;
        ok = v.Parse(value);
        if (ok) (name == L"width" ? width : height) = v;
    } else if (name == L"minsize") {
        const std::vector<SStringW> parts = SplitComma(value);
        SLayoutSize w, h;
        ok = parts.size() == 2 && w.Parse(parts[0]) && h.Parse(parts[1]) && w.isSpecified() && h.isSpecified();
        if (ok) {
            minWidth = w;
            minHeight = h;
        }
    } else if (name == L"minwidth" || name == L"minheight") {
        SLayoutSize v;
        ok = v.Parse(value) && v.isSpecified();
        if (ok) (name == L"minwidth" ? minWidth : minHeight) = v;
    } else if (name == L"weight") {
        float w = 0;
        ok = ParseFloat(value, &w) && w >= 0;
        if (ok) weight = w;
    } else if (name == L"layout_gravity") {
        ok = ParseGravity(value, &gravity);
    } else if (name == L"extend") {
        // Can write straight into the member because ParseLengths4 fills its output only on
        // success.
        ok = ParseLengths4(value, extend);
    } else if (name == L"extend_left" || name == L"extend_top" || name == L"extend_right" ||
               name == L"extend_bottom") {
        const int index = name == L"extend_left" ? 0 : name == L"extend_top" ? 1 : name == L"extend_right" ? 2 : 3;
        SLayoutSize v;
        ok = v.Parse(value) && v.isSpecified();
        if (ok) extend[index] = v;
    } else {
        // An unknown name is not an error and is not logged, so the caller can tell it from a bad
        // value.
        return S_FALSE;
    }
    if (ok) return S_OK;
    LogBadValue(name, value);
    return E_FAIL;
}

}  // namespace SOUI
