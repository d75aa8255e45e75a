#pragma once
// The seam through which the kit measures text: Pango on a display, a fixed-advance measurer
// in tests. Sizes are pixels; the font size is already scaled.

#include <vector>

#include "CSize.h"
#include "SLineWrap.h"
#include "SString.h"

namespace SOUI {

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // The extent of one line of text (no line breaks) at `fontPx`.
    virtual CSize MeasureLine(const SStringW& text, int fontPx) const = 0;
    // The height of one line at `fontPx`: the pitch of wrapped and broken lines.
    virtual int LineHeight(int fontPx) const = 0;
    // The lines one paragraph (no line feeds) wraps to at `width` pixels, without their
    // trailing spaces; `width` <= 0 wraps nothing. Drawing shows exactly these lines.
    virtual std::vector<SStringW> WrapParagraph(const SStringW& paragraph, int fontPx, int width) const {
        return SLineWrap::Wrap(paragraph, width, [&](const SStringW& s) { return MeasureLine(s, fontPx).cx; });
    }
};

}  // namespace SOUI
