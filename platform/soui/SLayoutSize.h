#pragma once
// One layout length: a value in px or dp, or one of the two special sizes (-1: as large as
// the content, -2: as large as the parent). dp scale with the window: px = round(dp * scale / 100).

#include "SString.h"

namespace SOUI {

class SLayoutSize {
public:
    enum Unit { px = 0, dp = 1 };
    static constexpr float SIZE_WRAP_CONTENT = -1.0f;
    static constexpr float SIZE_MATCH_PARENT = -2.0f;

    SLayoutSize() = default;
    SLayoutSize(float v, Unit u) : fSize(v), unit(u) {}

    // "12", "12dp", "12px", "-1", "-2", "1.5dp". A number without unit takes the
    // application's default unit. False for anything else (the size is left unchanged).
    bool Parse(const SStringW& text);
    static bool ParseUnit(const SStringW& text, Unit* out);

    bool isWrapContent() const { return fSize == SIZE_WRAP_CONTENT; }
    bool isMatchParent() const { return fSize == SIZE_MATCH_PARENT; }
    bool isSpecified() const { return fSize >= 0.0f; }
    bool isZero() const { return fSize == 0.0f; }
    void setWrapContent() { fSize = SIZE_WRAP_CONTENT; unit = px; }
    void setMatchParent() { fSize = SIZE_MATCH_PARENT; unit = px; }
    void setSize(float v, Unit u) { fSize = v; unit = u; }

    // Pixels at `scale` percent; the special sizes come back as -1 and -2.
    int toPixelSize(int scale) const;
    SStringW toString() const;

    // px for a dp value at a scale: round(dp * scale / 100), halves away from zero.
    static int DpToPx(float dpValue, int scale);

    float fSize = 0.0f;
    Unit unit = px;
};

}  // namespace SOUI
