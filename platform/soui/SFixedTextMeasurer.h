#pragma once
// Deterministic text metrics for headless runs and tests: a narrow character advances
// ceil(px / 2), a wide (East Asian) character px; a line is round(1.25 * px) high.

#include "ITextMeasurer.h"

namespace SOUI {

class SFixedTextMeasurer : public ITextMeasurer {
public:
    CSize MeasureLine(const SStringW& text, int fontPx) const override;
    int LineHeight(int fontPx) const override;
    std::vector<int> MeasureOffsets(const SStringW& text, int fontPx) const override;

    static bool IsWideChar(wchar_t ch);

private:
    static int Advance(wchar_t ch, int fontPx);
};

}  // namespace SOUI
