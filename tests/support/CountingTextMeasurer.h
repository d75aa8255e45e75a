#pragma once
// The fixed measurer counting the characters it measures, so a test can tell one pass over a
// line from one pass per character. Past its limit it stops the work that measures: a measure
// per character of a long line would otherwise run for minutes before the count is checked.

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "SFixedTextMeasurer.h"

namespace testing_support {

// Thrown by a measurer past its limit; the test that set the limit fails with it.
class MeasureLimitReached : public std::runtime_error {
public:
    explicit MeasureLimitReached(size_t limit)
        : std::runtime_error("more than " + std::to_string(limit) + " characters measured") {}
};

class CountingTextMeasurer : public SOUI::SFixedTextMeasurer {
public:
    SOUI::CSize MeasureLine(const SOUI::SStringW& text, int fontPx) const override {
        Count(text);
        return SFixedTextMeasurer::MeasureLine(text, fontPx);
    }
    std::vector<int> MeasureOffsets(const SOUI::SStringW& text, int fontPx) const override {
        Count(text);
        return SFixedTextMeasurer::MeasureOffsets(text, fontPx);
    }

    mutable size_t measured = 0;
    // Counted from the last reset of `measured`.
    size_t limit = std::numeric_limits<size_t>::max();

private:
    void Count(const SOUI::SStringW& text) const {
        measured += static_cast<size_t>(text.GetLength());
        if (measured > limit) throw MeasureLimitReached(limit);
    }
};

}  // namespace testing_support
