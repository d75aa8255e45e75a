#pragma once
// Text broken into the lines DrawText shows: at line feeds ("\n", "\r\n" or a lone "\r") and,
// given a width, wrapped to it by the measurer. A line feed at the very end closes the last line
// without opening another ("a\n" is one line, "a\n\n" two); empty text has no lines.

#include <vector>

#include "CSize.h"
#include "ITextMeasurer.h"
#include "SString.h"

namespace SOUI {

class STextLayout {
public:
    // `wrapWidth` <= 0: lines break at line feeds only.
    STextLayout(const ITextMeasurer& measurer, const SStringW& text, int fontPx, int wrapWidth = -1);

    const std::vector<SStringW>& GetLines() const { return m_lines; }
    int GetLineWidth(size_t i) const { return i < m_widths.size() ? m_widths[i] : 0; }
    int GetLineHeight() const { return m_lineHeight; }
    // The widest line by the number of lines times the line height.
    CSize GetExtent() const { return m_extent; }

    // The extent of `text` wrapped at `wrapWidth` (a read-only paragraph's size at a width).
    static CSize Measure(const ITextMeasurer& measurer, const SStringW& text, int fontPx, int wrapWidth = -1);
    static std::vector<SStringW> SplitParagraphs(const SStringW& text);

private:
    std::vector<SStringW> m_lines;
    std::vector<int> m_widths;
    int m_lineHeight = 0;
    CSize m_extent;
};

}  // namespace SOUI
