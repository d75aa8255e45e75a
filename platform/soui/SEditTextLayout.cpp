/*
 * Cuts the text into lines once, in the constructor, and afterwards answers every query from them.
 * Paragraphs end at line feeds, the measurer wraps each one, and the pieces it returns are
 * searched for in m_shown so that a line holds offsets instead of its own copy of the text.
 * Vertical queries need only the line height; horizontal ones share a table of boundaries that
 * const methods fill line by line on demand.
 */
#include "SEditTextLayout.h"

#include <algorithm>

namespace SOUI {

namespace {

bool IsLineFeed(wchar_t ch) { return ch == L'\r' || ch == L'\n'; }

}  // namespace

SEditTextLayout::SEditTextLayout(const ITextMeasurer& measurer, const std::wstring& text, int fontPx, int wrapWidth,
                                 bool multiLine)
    : m_measurer(measurer), m_shown(text), m_fontPx(fontPx), m_lineHeight(measurer.LineHeight(fontPx)) {
    const int length = static_cast<int>(m_shown.size());
    if (!multiLine) {
        // One character for one: offsets stay those of the text.
        std::replace_if(m_shown.begin(), m_shown.end(), IsLineFeed, L' ');
        m_lines.push_back(Line{0, length, MeasureRange(0, length)});
        return;
    }
    int first = 0;
    for (;;) {
        int last = first;
        while (last < length && !IsLineFeed(m_shown[static_cast<size_t>(last)])) ++last;
        AddParagraph(first, last, wrapWidth);
        // Tested only after the paragraph is added, so empty text, or text ending in a line feed,
        // still passes an empty paragraph on.
        if (last == length) break;
        // In "a\r\nb" the first paragraph is [0, 1) and the next starts at 1 + 2 = 3; a step of
        // one would put an empty paragraph between them.
        first = last + (m_shown.compare(static_cast<size_t>(last), 2, L"\r\n") == 0 ? 2 : 1);
    }
}

void SEditTextLayout::AddParagraph(int first, int last, int wrapWidth) {
    const std::wstring paragraph = m_shown.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
    int pos = first;
    for (const SStringW& piece : m_measurer.WrapParagraph(SStringW(paragraph), m_fontPx, wrapWidth)) {
        const int len = piece.GetLength();
        // Wrapped lines follow each other in the paragraph, apart from the spaces they dropped.
        size_t at = m_shown.find(piece.str(), static_cast<size_t>(pos));
        // The search runs over the whole text, so a match reaching past this paragraph is refused
        // and the piece is placed at pos. With "ab cd" wrapped into "ab" and "cd", the lines are
        // [0, 2) and [3, 5), and the space at 2 is on neither.
        if (len == 0 || at == std::wstring::npos || static_cast<int>(at) + len > last) at = static_cast<size_t>(pos);
        const int start = static_cast<int>(at);
        const int end = std::min(start + len, last);
        m_lines.push_back(Line{start, end, MeasureRange(start, end)});
        pos = end;
    }
}

int SEditTextLayout::MeasureRange(int first, int last) const {
    if (last <= first) return 0;
    return m_measurer
        .MeasureLine(SStringW(m_shown.substr(static_cast<size_t>(first), static_cast<size_t>(last - first))), m_fontPx)
        .cx;
}

CSize SEditTextLayout::GetExtent() const {
    int width = 0;
    for (const Line& line : m_lines) width = std::max(width, line.width);
    return CSize(width, GetLineCount() * m_lineHeight);
}

std::wstring SEditTextLayout::GetLineText(int line) const {
    if (line < 0 || line >= GetLineCount()) return std::wstring();
    const Line& l = m_lines[static_cast<size_t>(line)];
    return m_shown.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.end - l.start));
}

int SEditTextLayout::LineOfOffset(int offset) const {
    int found = 0;
    for (int i = 0; i < GetLineCount(); ++i) {
        if (m_lines[static_cast<size_t>(i)].start <= offset) found = i;
    }
    return found;
}

int SEditTextLayout::LineFromY(int y) const {
    if (m_lineHeight <= 0 || y < 0) return 0;
    return std::min(y / m_lineHeight, GetLineCount() - 1);
}

const std::vector<int>& SEditTextLayout::BoundariesOf(int line) const {
    // The lines are fixed after construction, so this resize happens once and cannot invalidate
    // references returned later.
    if (m_boundaries.size() != m_lines.size()) m_boundaries.resize(m_lines.size());
    std::vector<int>& xs = m_boundaries[static_cast<size_t>(line)];
    if (!xs.empty()) return xs;
    xs = m_measurer.MeasureOffsets(SStringW(GetLineText(line)), m_fontPx);
    // Whatever the measurer gives, there is one boundary per offset of the line.
    const Line& l = m_lines[static_cast<size_t>(line)];
    // Three characters need four boundaries. A short answer is padded with its last x, so callers
    // can index up to end - start; even an empty line gets one entry, which marks it as measured.
    xs.resize(static_cast<size_t>(l.end - l.start) + 1, xs.empty() ? 0 : xs.back());
    return xs;
}

int SEditTextLayout::XOfOffset(int line, int offset) const {
    if (line < 0 || line >= GetLineCount()) return 0;
    const Line& l = m_lines[static_cast<size_t>(line)];
    return BoundariesOf(line)[static_cast<size_t>(std::clamp(offset, l.start, l.end) - l.start)];
}

int SEditTextLayout::OffsetFromX(int line, int x) const {
    if (line < 0 || line >= GetLineCount()) return 0;
    const Line& l = m_lines[static_cast<size_t>(line)];
    const std::vector<int>& xs = BoundariesOf(line);
    // Doubling x avoids rounding a halved sum. With boundaries 0, 10, 20, x = 4 gives the line's
    // start and x = 5 gives the next offset.
    for (int k = 1; k <= l.end - l.start; ++k) {
        // Left of a character's middle is the boundary before it.
        if (2 * x < xs[static_cast<size_t>(k - 1)] + xs[static_cast<size_t>(k)]) return l.start + k - 1;
    }
    return l.end;
}

int SEditTextLayout::CharFromX(int line, int x) const {
    if (line < 0 || line >= GetLineCount()) return -1;
    const Line& l = m_lines[static_cast<size_t>(line)];
    if (l.end == l.start) return -1;
    const std::vector<int>& xs = BoundariesOf(line);
    // No rounding at the middle here: with boundaries 0, 10, 20, x = 9 is still the first
    // character. The last cell is left out of the loop, so anything further right falls through to
    // it.
    for (int k = 1; k < l.end - l.start; ++k) {
        if (x < xs[static_cast<size_t>(k)]) return l.start + k - 1;
    }
    return l.end - 1;
}

}  // namespace SOUI
