#pragma once
// The lines an edit shows its text on, each with its range of the text, so that points and
// character offsets map both ways. Multi-line text breaks at line feeds ("\r\n", "\n", "\r";
// one at the very end opens an empty last line, where a caret would go) and, given a width,
// wraps where the measurer wraps for drawing; a wrapped line leaves out the spaces it ends
// with. Single-line text shows line feeds as spaces on one line. Offsets are boundaries
// before characters (0 .. length). Pure; the measurer is borrowed and must outlive the layout.
// Mapping points and offsets on a line measures that line once, on first use, and keeps its
// boundaries for as long as the layout lives.

#include <string>
#include <vector>

#include "CSize.h"
#include "ITextMeasurer.h"

namespace SOUI {

class SEditTextLayout {
public:
    struct Line {
        int start = 0;  // first character shown
        int end = 0;    // one past the last character shown
        int width = 0;  // pixels
    };

    SEditTextLayout(const ITextMeasurer& measurer, const std::wstring& text, int fontPx, int wrapWidth,
                    bool multiLine);

    const std::vector<Line>& GetLines() const { return m_lines; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    int GetLineHeight() const { return m_lineHeight; }
    // The widest line by the lines' height.
    CSize GetExtent() const;
    std::wstring GetLineText(int line) const;

    // The line a caret at `offset` is on; a wrap point belongs to the line it starts.
    int LineOfOffset(int offset) const;
    // The line at `y` pixels below the top of the text, clamped to the first and last lines.
    int LineFromY(int y) const;
    // Pixels from the line's left edge to `offset`, clamped to the line's range.
    int XOfOffset(int line, int offset) const;
    // The boundary on `line` nearest to `x` pixels from its left edge.
    int OffsetFromX(int line, int x) const;
    // The character whose cell on `line` holds `x` (the first or last one beyond the ends);
    // -1 on an empty line.
    int CharFromX(int line, int x) const;

private:
    void AddParagraph(int first, int last, int wrapWidth);
    int MeasureRange(int first, int last) const;
    // Pixels from the line's left edge to each of its boundaries, start .. end.
    const std::vector<int>& BoundariesOf(int line) const;

    const ITextMeasurer& m_measurer;
    std::wstring m_shown;  // the text with line feeds as spaces when single-line
    int m_fontPx;
    int m_lineHeight;
    std::vector<Line> m_lines;
    mutable std::vector<std::vector<int>> m_boundaries;  // by line; empty until first asked
};

}  // namespace SOUI
