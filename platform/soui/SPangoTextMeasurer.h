#pragma once
// Text metrics from Pango with the program's CJK-capable sans font. Safe to use from any
// thread: each call makes its own layout.

#include <pango/pango.h>

#include "ITextMeasurer.h"

namespace SOUI {

class SPangoTextMeasurer : public ITextMeasurer {
public:
    CSize MeasureLine(const SStringW& text, int fontPx) const override;
    int LineHeight(int fontPx) const override;

    // Sets `layout` to one line of `text` in the program's font at `fontPx` pixels.
    static void PrepareLayout(PangoLayout* layout, const SStringW& text, int fontPx);
    static const char* FontFamily() { return "Noto Sans CJK SC, Noto Sans, sans-serif"; }
};

}  // namespace SOUI
