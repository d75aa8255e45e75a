#pragma once
// The fixed measurer counting the characters it measures, so a test can tell one pass over a
// line from one pass per character.

#include <cstddef>
#include <vector>

#include "SFixedTextMeasurer.h"

namespace testing_support {

class CountingTextMeasurer : public SOUI::SFixedTextMeasurer {
public:
    SOUI::CSize MeasureLine(const SOUI::SStringW& text, int fontPx) const override {
        measured += static_cast<size_t>(text.GetLength());
        return SFixedTextMeasurer::MeasureLine(text, fontPx);
    }
    std::vector<int> MeasureOffsets(const SOUI::SStringW& text, int fontPx) const override {
        measured += static_cast<size_t>(text.GetLength());
        return SFixedTextMeasurer::MeasureOffsets(text, fontPx);
    }

    mutable size_t measured = 0;
};

}  // namespace testing_support
