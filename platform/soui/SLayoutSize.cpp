/*
 * Reads one length from text and converts it to pixels. Parse settles number and unit together and
 * changes the object only when both are valid; toPixelSize later applies the window's scale to dp
 * values alone.
 */
#include "SLayoutSize.h"

#include <cmath>
#include <cwchar>

#include "SApplication.h"

namespace SOUI {

namespace {

SStringW Trimmed(const SStringW& text) {
    SStringW t(text);
    t.Trim(L' ');
    t.Trim(L'\t');
    return t;
}

// Without an application object, lengths that name no unit count as dp.
SLayoutSize::Unit DefaultUnit() {
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? app->GetDefaultUnit() : SLayoutSize::dp;
}

}  // namespace

bool SLayoutSize::ParseUnit(const SStringW& text, Unit* out) {
    SStringW t = Trimmed(text);
    t.MakeLower();
    if (t == L"px") {
        *out = px;
        return true;
    }
    if (t == L"dp" || t == L"dip") {
        *out = dp;
        return true;
    }
    return false;
}

bool SLayoutSize::Parse(const SStringW& text) {
    const SStringW t = Trimmed(text);
    if (t.IsEmpty()) return false;
    const wchar_t* begin = t.c_str();
    wchar_t* end = nullptr;
    // Parsing stops at the first character that is not part of the number, so "12dp" gives 12 and
    // leaves "dp" as the suffix.
    const float v = std::wcstof(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    // Only the number characters themselves: no "0x", "inf" or exponents.
    for (const wchar_t* p = begin; p != end; ++p) {
        if (!(std::iswdigit(*p) || *p == L'.' || *p == L'-' || *p == L'+')) return false;
    }
    // Of the negative numbers only exactly -1 and -2 pass; "-1.5" fails.
    if (v < 0.0f && v != SIZE_WRAP_CONTENT && v != SIZE_MATCH_PARENT) return false;
    Unit u = DefaultUnit();
    const SStringW suffix(end);
    if (!suffix.IsEmpty() && !ParseUnit(suffix, &u)) return false;
    // Special sizes are not distances, so "-1dp" is stored as px.
    if (v < 0.0f) u = px;
    fSize = v;
    unit = u;
    return true;
}

int SLayoutSize::DpToPx(float dpValue, int scale) {
    return static_cast<int>(std::lround(static_cast<double>(dpValue) * scale / 100.0));
}

int SLayoutSize::toPixelSize(int scale) const {
    // Returned before any scaling: at scale 200, -1 would otherwise become -2 and change its
    // meaning.
    if (fSize < 0.0f) return static_cast<int>(fSize);
    if (unit == px) return static_cast<int>(std::lround(fSize));
    return DpToPx(fSize, scale);
}

SStringW SLayoutSize::toString() const {
    SStringW s;
    s.Format(L"%g%s", static_cast<double>(fSize), unit == dp ? L"dp" : L"px");
    return s;
}

}  // namespace SOUI
