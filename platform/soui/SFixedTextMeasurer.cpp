/*
 * Measures text by arithmetic alone, without a font: a wide character takes the full font size and
 * any other takes half.
 */
#include "SFixedTextMeasurer.h"

#include <cmath>

namespace SOUI {

bool SFixedTextMeasurer::IsWideChar(wchar_t ch) {
    const auto c = static_cast<uint32_t>(ch);
    // The last range can only match where wchar_t is wider than 16 bits.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Halves round up: 13 pixels give 7.
int SFixedTextMeasurer::Advance(wchar_t ch, int fontPx) { return IsWideChar(ch) ? fontPx : (fontPx + 1) / 2; }

CSize SFixedTextMeasurer::MeasureLine(const SStringW& text, int fontPx) const {
    int width = 0;
    for (wchar_t ch : text.str()) width += Advance(ch, fontPx);
    return CSize(width, LineHeight(fontPx));
}

std::vector<int> SFixedTextMeasurer::MeasureOffsets(const SStringW& text, int fontPx) const {
    // Starting with 0 gives one more entry than characters: two narrow ones at 12 pixels give 0,
    // 6, 12.
    std::vector<int> offsets(1, 0);
    offsets.reserve(text.str().size() + 1);
    for (wchar_t ch : text.str()) offsets.push_back(offsets.back() + Advance(ch, fontPx));
    return offsets;
}

int SFixedTextMeasurer::LineHeight(int fontPx) const { return static_cast<int>(std::lround(fontPx * 1.25)); }

}  // namespace SOUI
