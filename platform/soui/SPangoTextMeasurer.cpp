#include "SPangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "Utf.h"

namespace SOUI {
namespace {

// A layout on a context of its own (no surface needed to measure).
PangoLayout* NewLayout() {
    PangoFontMap* map = pango_cairo_font_map_get_default();  // per thread
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(ctx);
    g_object_unref(ctx);
    return layout;
}

}  // namespace

void SPangoTextMeasurer::PrepareLayout(PangoLayout* layout, const SStringW& text, int fontPx) {
    PangoFontDescription* desc = pango_font_description_from_string(FontFamily());
    pango_font_description_set_absolute_size(desc, static_cast<double>(fontPx) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::string utf8 = win32::EncodeUtf8(text.str());
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
}

CSize SPangoTextMeasurer::MeasureLine(const SStringW& text, int fontPx) const {
    PangoLayout* layout = NewLayout();
    PrepareLayout(layout, text, fontPx);
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return CSize(w, std::max(h, LineHeight(fontPx)));
}

int SPangoTextMeasurer::LineHeight(int fontPx) const { return static_cast<int>(std::lround(fontPx * 1.25)); }

}  // namespace SOUI
