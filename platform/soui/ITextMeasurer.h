#pragma once
// The seam through which the kit measures text: Pango on a display, a fixed-advance measurer
// in tests. Sizes are pixels; the font size is already scaled. Measurers are used on the UI
// thread (Pango measuring from worker threads races inside FreeType).

#include <vector>

#include "CSize.h"
#include "SLineWrap.h"
#include "SString.h"

namespace SOUI {

// How a line wider than its room is shortened; see SLineWrap::Ellipsize.
enum class SEllipsis { None, End, Path };

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // The extent of one line of text (no line breaks) at `fontPx`.
    virtual CSize MeasureLine(const SStringW& text, int fontPx) const = 0;
    // The height of one line at `fontPx`: the pitch of wrapped and broken lines.
    virtual int LineHeight(int fontPx) const = 0;
    // Pixels from the left edge of one line of text (no line breaks) at `fontPx` to each
    // boundary between its characters: length + 1 rising values, the first 0. Each is what
    // MeasureLine gives for the text before it, taken from one layout of the whole line, so
    // placing a caret in a long line costs that one layout.
    virtual std::vector<int> MeasureOffsets(const SStringW& text, int fontPx) const = 0;
    // The lines one paragraph (no line feeds) wraps to at `width` pixels, without their
    // trailing spaces; `width` <= 0 wraps nothing. Drawing shows exactly these lines.
    virtual std::vector<SStringW> WrapParagraph(const SStringW& paragraph, int fontPx, int width) const {
        return SLineWrap::Wrap(paragraph, width, [&](const SStringW& s) { return MeasureLine(s, fontPx).cx; });
    }
    // One line as it shows in `width` pixels shortened by `mode` (see SLineWrap::Ellipsize).
    // Measurers that draw their own ellipsis (Pango) measure the same line here as they draw.
    virtual SStringW FitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const {
        return SLineWrap::Ellipsize(text, width, mode, [&](const SStringW& s) { return MeasureLine(s, fontPx).cx; });
    }
    // The extent of that line: what drawing it takes, never wider than `width` unless even
    // the ellipsis alone is.
    virtual CSize MeasureFitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const {
        return MeasureLine(FitLine(text, fontPx, width, mode), fontPx);
    }
    // Forgets cached fonts and layouts.
    virtual void DropCaches() const {}
    // Windows are switched to `scale` (percent): what was cached at another scale goes.
    virtual void OnScaleChanged(int /*scale*/) const {}
};

}  // namespace SOUI
