#include "SPangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "Utf.h"

namespace SOUI {
namespace {

// A layout on a context of its own (no surface needed to measure).
SPangoLayoutPtr NewLayout() {
    PangoFontMap* map = pango_cairo_font_map_get_default();  // per thread
    std::unique_ptr<PangoContext, SGObjectUnref> ctx(pango_font_map_create_context(map));
    SPangoTextMeasurer::ApplyFontOptions(ctx.get());
    return SPangoLayoutPtr(pango_layout_new(ctx.get()));
}

CSize PixelSize(PangoLayout* layout) {
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return CSize(w, h);
}

}  // namespace

void SPangoTextMeasurer::ApplyFontOptions(PangoContext* context) {
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(cairo_font_options_create(),
                                                                                        &cairo_font_options_destroy);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options.get());
    pango_context_set_round_glyph_positions(context, FALSE);
}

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
    SPangoLayoutPtr layout = NewLayout();
    PrepareLayout(layout.get(), text, fontPx);
    const CSize size = PixelSize(layout.get());
    return CSize(size.cx, std::max<int>(size.cy, LineHeight(fontPx)));
}

int SPangoTextMeasurer::LineHeight(int fontPx) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lineHeights.find(fontPx);
    if (it != m_lineHeights.end()) return it->second;
    // An empty line is as high as the font's ascent plus descent.
    SPangoLayoutPtr layout = NewLayout();
    PrepareLayout(layout.get(), SStringW(), fontPx);
    const int height = std::max<int>(static_cast<int>(std::lround(fontPx * 1.25)), PixelSize(layout.get()).cy);
    m_lineHeights.emplace(fontPx, height);
    return height;
}

std::vector<SStringW> SPangoTextMeasurer::WrapParagraph(const SStringW& paragraph, int fontPx, int width) const {
    if (width <= 0 || paragraph.IsEmpty()) return {paragraph};
    SPangoLayoutPtr layout = NewLayout();
    PrepareLayout(layout.get(), paragraph, fontPx);
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    const char* utf8 = pango_layout_get_text(layout.get());
    std::vector<SStringW> lines;
    for (GSList* it = pango_layout_get_lines_readonly(layout.get()); it != nullptr; it = it->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(it->data);
        const std::string_view bytes(utf8 + line->start_index, static_cast<size_t>(line->length));
        lines.emplace_back(SLineWrap::TrimSpacesRight(win32::DecodeUtf8(bytes)));
    }
    return lines;
}

}  // namespace SOUI
