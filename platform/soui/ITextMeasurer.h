#pragma once
// The seam through which the kit measures text: Pango on a display, a fixed-advance measurer
// in tests. Sizes are pixels; the font size is already scaled.

#include "CSize.h"
#include "SString.h"

namespace SOUI {

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // The extent of one line of text (no line breaks) at `fontPx`.
    virtual CSize MeasureLine(const SStringW& text, int fontPx) const = 0;
    // The height of one line at `fontPx`.
    virtual int LineHeight(int fontPx) const = 0;
};

}  // namespace SOUI
