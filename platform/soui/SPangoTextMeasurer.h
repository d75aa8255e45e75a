#pragma once
// Text metrics from Pango with the program's CJK-capable sans font. Safe to use from any
// thread: each call makes its own layout. Metrics are unhinted and glyph positions unrounded,
// so widths grow in proportion to the font size at every scale.

#include <pango/pango.h>

#include <map>
#include <memory>
#include <mutex>

#include "ITextMeasurer.h"

namespace SOUI {

struct SGObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using SPangoLayoutPtr = std::unique_ptr<PangoLayout, SGObjectUnref>;

class SPangoTextMeasurer : public ITextMeasurer {
public:
    CSize MeasureLine(const SStringW& text, int fontPx) const override;
    // The font's own line height, at least round(1.25 * px).
    int LineHeight(int fontPx) const override;
    // Pango's wrapping at word boundaries, between characters for words longer than the line.
    std::vector<SStringW> WrapParagraph(const SStringW& paragraph, int fontPx, int width) const override;

    // Sets `layout` to one line of `text` in the program's font at `fontPx` pixels.
    static void PrepareLayout(PangoLayout* layout, const SStringW& text, int fontPx);
    // Grey antialiasing, slight hinting, no hinted metrics, no rounded glyph positions. Every
    // context that measures or draws text takes these, so measured and drawn text agree.
    static void ApplyFontOptions(PangoContext* context);
    static const char* FontFamily() { return "Noto Sans CJK SC, Noto Sans, sans-serif"; }

private:
    mutable std::mutex m_mutex;                // guards m_lineHeights
    mutable std::map<int, int> m_lineHeights;  // font px -> line height, cached
};

}  // namespace SOUI
