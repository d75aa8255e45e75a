/*
 * Splits a text at its line breaks, wraps each paragraph through the measurer and keeps the lines,
 * their widths and the total extent, all worked out once in the constructor.
 */
#include "STextLayout.h"

#include <algorithm>

namespace SOUI {

STextLayout::STextLayout(const ITextMeasurer& measurer, const SStringW& text, int fontPx, int wrapWidth)
    : m_lineHeight(measurer.LineHeight(fontPx)) {
    for (const SStringW& paragraph : SplitParagraphs(text)) {
        for (SStringW& line : measurer.WrapParagraph(paragraph, fontPx, wrapWidth)) {
            // Widths stay parallel to m_lines, one entry a line; the line is measured before it is
            // moved away.
            m_widths.push_back(line.IsEmpty() ? 0 : measurer.MeasureLine(line, fontPx).cx);
            m_extent.cx = std::max<int>(m_extent.cx, m_widths.back());
            m_lines.push_back(std::move(line));
        }
    }
    m_extent.cy = static_cast<int>(m_lines.size()) * m_lineHeight;
}

CSize STextLayout::Measure(const ITextMeasurer& measurer, const SStringW& text, int fontPx, int wrapWidth) {
    return STextLayout(measurer, text, fontPx, wrapWidth).GetExtent();
}

std::vector<SStringW> STextLayout::SplitParagraphs(const SStringW& text) {
    const std::wstring& s = text.str();
    std::vector<SStringW> out;
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = s.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            out.emplace_back(s.substr(start));
            break;
        }
        out.emplace_back(s.substr(start, end - start));
        // CRLF counts as one break: in "a\r\nb" end is 1, so start becomes 3.
        start = end + (s.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    }
    return out;
}

}  // namespace SOUI
