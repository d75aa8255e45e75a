/*
 * Measures, shortens, wraps and draws text with Pango. MakeLine turns a text into a head layout
 * and sometimes a tail, and GetLine hands that result to measuring, fitting and drawing alike, so
 * a line is drawn as it was measured. The thread that created the object uses caches of lines,
 * wraps, heights and fonts and one shared context, while other threads build what they need and
 * touch no cache. CheckFontMap empties the caches when the fonts change, so a reference into them
 * must not be held across a call that may run it.
 */
#include "SPangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "SLineWrap.h"
#include "Utf.h"

namespace SOUI {
namespace {

// A context on the thread's font map (no surface needed to measure).
SPangoContextPtr NewContext() {
    // The smart pointer takes over the new context; the default font map stays Pango's and is not
    // released here.
    SPangoContextPtr ctx(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    SPangoTextMeasurer::ApplyFontOptions(ctx.get());
    return ctx;
}

void SetText(PangoLayout* layout, const std::wstring& text) {
    const std::string utf8 = win32::EncodeUtf8(text);
    // Pango copies the text, so the local string may go away afterwards.
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
}

// One line of `text` in `font`.
SPangoLayoutPtr NewLayout(PangoContext* context, const PangoFontDescription* font, const std::wstring& text) {
    SPangoLayoutPtr layout(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), font);
    // A line break inside the text does not start a new line, so without a width the layout is a
    // single line.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    SetText(layout.get(), text);
    return layout;
}

CSize PixelSize(PangoLayout* layout) {
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return CSize(w, h);
}

// `layout` shortened to `width` pixels with Pango's ellipsis. Pango pads its "…" to the whole
// width it was given; the kept text with a plain "…" is laid out again, so a shortened line is
// no wider than its glyphs (flush with DT_RIGHT, no gap before a path's last part). Pango's own
// line stays when the plain one comes out wider.
SPangoLayoutPtr Ellipsize(SPangoLayoutPtr layout, int width, PangoEllipsizeMode mode) {
    // Pango reads a negative width as no limit, which would turn the shortening off, hence the
    // floor at 0. Layout widths are in units of 1/PANGO_SCALE pixel.
    pango_layout_set_width(layout.get(), std::max(0, width) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), mode);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    if (line == nullptr) return layout;
    for (GSList* it = line->runs; it != nullptr; it = it->next) {
        const PangoItem* item = static_cast<const PangoGlyphItem*>(it->data)->item;
        if ((item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) == 0) continue;
        // The ellipsis run stands for the text it hides.
        const std::string_view text(pango_layout_get_text(layout.get()));
        // Offset and length count bytes of the layout's text; a run reaching beyond it could not
        // be cut out, so Pango's own line is kept.
        if (item->offset < 0 || static_cast<size_t>(item->offset) + item->length > text.size()) return layout;
        std::string kept(text.substr(0, item->offset));
        kept += "\u2026";
        // What follows the hidden part: nothing when the end was cut, the rest of the text when
        // the middle was.
        kept += text.substr(item->offset + item->length);
        SPangoLayoutPtr plain(pango_layout_new(pango_layout_get_context(layout.get())));
        pango_layout_set_font_description(plain.get(), pango_layout_get_font_description(layout.get()));
        pango_layout_set_single_paragraph_mode(plain.get(), TRUE);
        pango_layout_set_text(plain.get(), kept.c_str(), static_cast<int>(kept.size()));
        return PixelSize(plain.get()).cx <= PixelSize(layout.get()).cx ? std::move(plain) : std::move(layout);
    }
    // No ellipsis run means that the text fitted and nothing was hidden.
    return layout;
}

std::wstring TextOf(PangoLayout* layout) { return win32::DecodeUtf8(pango_layout_get_text(layout)); }

}  // namespace

// The creating thread becomes the owner of the caches for the object's whole life.
SPangoTextMeasurer::SPangoTextMeasurer() : m_owner(std::this_thread::get_id()) {}

SPangoTextMeasurer::~SPangoTextMeasurer() = default;

void SPangoTextMeasurer::ApplyFontOptions(PangoContext* context) {
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(cairo_font_options_create(),
                                                                                        &cairo_font_options_destroy);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    // Metric hinting and glyph rounding would each snap advances to whole pixels, so both are
    // turned off to keep widths fractional.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    // Pango keeps its own copy, so the options can be freed on return.
    pango_cairo_context_set_font_options(context, options.get());
    pango_context_set_round_glyph_positions(context, FALSE);
}

size_t SPangoTextMeasurer::LineKeyHash::operator()(const LineKey& k) const {
    size_t h = std::hash<std::wstring>()(k.text);
    // The shifts of the running hash make the order of the fields count, so equal values in
    // different fields do not simply cancel out.
    h ^= std::hash<int>()(k.fontPx) + 0x9E3779B9u + (h << 6) + (h >> 2);
    h ^= std::hash<int>()(k.width * 4 + static_cast<int>(k.mode)) + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h;
}

// Anything borrowed from the caches, such as a line from GetLine or the pointers in Tools, is
// invalid after this.
void SPangoTextMeasurer::DropCaches() const {
    if (!OnOwnerThread()) return;  // the caches belong to the owning thread
    m_lines.Clear();
    m_wraps.Clear();
    m_lineHeights.clear();
    m_fonts.clear();
    m_context.reset();
}

void SPangoTextMeasurer::OnScaleChanged(int scale) const {
    if (!OnOwnerThread() || scale == m_scale) return;
    m_scale = scale;
    DropCaches();
}

void SPangoTextMeasurer::CheckFontMap() const {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    const guint serial = pango_font_map_get_serial(map);
    // The serial changes when the map's fonts change, the pointer when another map becomes the
    // default; a new map could carry the same serial, so both are compared.
    if (map == m_fontMap && serial == m_fontMapSerial) return;
    DropCaches();
    m_fontMap = map;
    m_fontMapSerial = serial;
}

void SPangoTextMeasurer::GetTools(int fontPx, Tools* tools) const {
    const auto makeFont = [fontPx]() {
        FontPtr font(pango_font_description_from_string(FontFamily()), pango_font_description_free);
        // An absolute size is in device units, so 16 means 16 pixels and not points scaled by a
        // resolution.
        pango_font_description_set_absolute_size(font.get(), static_cast<double>(fontPx) * PANGO_SCALE);
        return font;
    };
    if (!OnOwnerThread()) {
        // On another thread the tools own their context and font, so the plain pointers below last
        // as long as the Tools object. On the owning thread they are borrowed from the caches.
        tools->scratchContext = NewContext();
        tools->scratchFont = makeFont();
        tools->context = tools->scratchContext.get();
        tools->font = tools->scratchFont.get();
        return;
    }
    // Must come before the context and font are fetched, as it may throw both away.
    CheckFontMap();
    if (!m_context) m_context = NewContext();
    auto it = m_fonts.find(fontPx);
    if (it == m_fonts.end()) it = m_fonts.emplace(fontPx, makeFont()).first;
    tools->context = m_context.get();
    tools->font = it->second.get();
}

SPangoTextMeasurer::Line SPangoTextMeasurer::MakeLine(const Tools& tools, const std::wstring& text, int width,
                                                      SEllipsis mode) const {
    Line line;
    // Run once head and tail are final: the line is as wide as both together and as high as the
    // taller one.
    const auto finish = [&line]() {
        line.headSize = PixelSize(line.head.get());
        line.text = TextOf(line.head.get());
        if (line.tail) {
            line.tailSize = PixelSize(line.tail.get());
            line.text += TextOf(line.tail.get());
        }
        line.size = CSize(line.headSize.cx + line.tailSize.cx, std::max(line.headSize.cy, line.tailSize.cy));
        return std::move(line);
    };
    line.head = NewLayout(tools.context, tools.font, text);
    if (mode == SEllipsis::End) {
        line.head = Ellipsize(std::move(line.head), width, PANGO_ELLIPSIZE_END);
    } else if (mode == SEllipsis::Path) {
        const size_t sep = SLineWrap::LastPathSeparator(text);
        // A separator at the very start leaves no head to shorten, so such a text is cut in the
        // middle.
        if (sep != std::wstring::npos && sep > 0) {
            // The tail begins with the separator: in C:\docs\a.txt, cut at index 7, the head is
            // C:\docs and the tail \a.txt.
            SPangoLayoutPtr tail = NewLayout(tools.context, tools.font, text.substr(sep));
            const int tailWidth = PixelSize(tail.get()).cx;
            const SPangoLayoutPtr dots = NewLayout(tools.context, tools.font, std::wstring(1, kEllipsis));
            // The last part stays whole only if an ellipsis fits beside it; otherwise the whole
            // text is shortened in the middle.
            if (tailWidth + PixelSize(dots.get()).cx <= width) {
                SetText(line.head.get(), text.substr(0, sep));
                // The head gets what the tail leaves: 60 pixels when the width is 100 and the tail
                // takes 40.
                line.head = Ellipsize(std::move(line.head), width - tailWidth, PANGO_ELLIPSIZE_END);
                line.tail = std::move(tail);
                return finish();
            }
        }
        // The head still holds the full text here, as it is replaced only on the path that returns
        // above.
        line.head = Ellipsize(std::move(line.head), width, PANGO_ELLIPSIZE_MIDDLE);
    }
    return finish();
}

// For the owning thread only. The result points into the cache, so it is good for immediate use,
// not for keeping.
const SPangoTextMeasurer::Line& SPangoTextMeasurer::GetCachedLine(const LineKey& key) const {
    if (const Line* line = m_lines.Find(key)) return *line;
    Tools tools;
    GetTools(key.fontPx, &tools);
    return m_lines.Add(key, MakeLine(tools, key.text, key.width, key.mode), key.text.size());
}

// Returns a line in the cache, or `scratch` on other threads, so `scratch` must live as long as
// the reference is used.
const SPangoTextMeasurer::Line& SPangoTextMeasurer::GetLine(const SStringW& text, int fontPx, int width,
                                                            SEllipsis mode, Line* scratch) const {
    if (!OnOwnerThread()) {
        Tools tools;
        GetTools(fontPx, &tools);
        *scratch = MakeLine(tools, text.str(), -1, SEllipsis::None);
        // The whole line is built first, and a second time only when it turns out too wide.
        if (mode != SEllipsis::None && scratch->size.cx > width) *scratch = MakeLine(tools, text.str(), width, mode);
        return *scratch;
    }
    CheckFontMap();
    // A text that fits is its whole line, whatever the width: one entry for all widths.
    const Line& whole = GetCachedLine(LineKey{text.str(), fontPx, -1, SEllipsis::None});
    if (mode == SEllipsis::None || whole.size.cx <= width) return whole;
    // The whole line is no longer needed at this point, so adding another entry to the cache does
    // not matter to it.
    return GetCachedLine(LineKey{text.str(), fontPx, width, mode});
}

CSize SPangoTextMeasurer::MeasureLine(const SStringW& text, int fontPx) const {
    return MeasureFitLine(text, fontPx, -1, SEllipsis::None);
}

CSize SPangoTextMeasurer::MeasureFitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const {
    Line scratch;
    // The size is copied out at once, because LineHeight below may drop the caches and the line
    // with them.
    const CSize size = GetLine(text, fontPx, width, mode, &scratch).size;
    // At least the pitch of the font, so lines of different texts keep an even height.
    return CSize(size.cx, std::max<int>(size.cy, LineHeight(fontPx)));
}

void SPangoTextMeasurer::ShowLine(cairo_t* cr, const SStringW& text, int fontPx, int width, SEllipsis mode, int x,
                                  int y) const {
    const int lineH = LineHeight(fontPx);  // first: it may drop the cache on a font change
    Line scratch;
    const Line& line = GetLine(text, fontPx, width, mode, &scratch);
    // Each part centred in the line: a fallback font may make one taller than the pitch.
    cairo_move_to(cr, x, y + (lineH - line.headSize.cy) / 2);
    pango_cairo_show_layout(cr, line.head.get());
    if (!line.tail) return;
    // The tail starts where the head's measured width ends, which is how MakeLine added up the
    // line's width.
    cairo_move_to(cr, x + line.headSize.cx, y + (lineH - line.tailSize.cy) / 2);
    pango_cairo_show_layout(cr, line.tail.get());
}

std::vector<int> SPangoTextMeasurer::MeasureOffsets(const SStringW& text, int fontPx) const {
    // One entry more than there are characters: entry i is where character i starts, and the last
    // is the end of the line. An empty text gives a single 0.
    std::vector<int> offsets(text.str().size() + 1, 0);
    if (text.IsEmpty()) return offsets;
    Line scratch;
    // Borrowed from the cache or from `scratch`, so nothing that could drop the caches may be
    // called while it is in use.
    PangoLayout* layout = GetLine(text, fontPx, -1, SEllipsis::None, &scratch).head.get();
    const std::string_view utf8(pango_layout_get_text(layout));
    // The width of the character starting at each byte of the layout's text, run by run.
    std::vector<int> widthAt(utf8.size() + 1, 0);
    std::vector<int> widths;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
        // Runs come in visual order, which differs from text order in right-to-left text; storing
        // widths by byte position puts them back in text order.
        for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r != nullptr; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            const PangoItem* item = run->item;
            if (item->offset < 0 || static_cast<size_t>(item->offset) + item->length > utf8.size()) continue;
            // Pango writes one width for each character of the run, so the buffer must have that
            // many places.
            widths.assign(static_cast<size_t>(std::max(0, item->num_chars)), 0);
            // Takes the start of the whole text, as the item's offset counts from there. The width
            // of a cluster, such as a ligature, is shared among its characters.
            pango_glyph_item_get_logical_widths(run, utf8.data(), widths.data());
            const char* p = utf8.data() + item->offset;
            const char* end = p + item->length;
            for (const int w : widths) {
                if (p >= end) break;
                widthAt[static_cast<size_t>(p - utf8.data())] = w;
                p = g_utf8_next_char(p);
            }
        }
    }
    // One character of the text is one of the layout's, in the same order; a text cut short
    // by Pango (at a NUL) leaves the rest at the line's end.
    double sum = 0;
    size_t byte = 0;
    for (size_t i = 0; i < text.str().size(); ++i) {
        if (byte < utf8.size()) {
            sum += widthAt[byte];
            // Steps over a whole UTF-8 character: an é moves `byte` by 2 while `i` moves by 1.
            byte = static_cast<size_t>(g_utf8_next_char(utf8.data() + byte) - utf8.data());
        }
        // The running sum is rounded, not each width, so errors do not add up: two characters of
        // 7.5 pixels give 0, 8, 15.
        offsets[i + 1] = static_cast<int>(std::ceil(sum / PANGO_SCALE));
    }
    return offsets;
}

int SPangoTextMeasurer::LineHeight(int fontPx) const {
    const bool cached = OnOwnerThread();
    if (cached) {
        // Comes before the lookup, or a height of the former fonts could be returned.
        CheckFontMap();
        const auto it = m_lineHeights.find(fontPx);
        if (it != m_lineHeights.end()) return it->second;
    }
    // An empty line is as high as the font's ascent plus descent.
    Tools tools;
    GetTools(fontPx, &tools);
    const SPangoLayoutPtr layout = NewLayout(tools.context, tools.font, std::wstring());
    // Never below 1.25 times the font size, so 16 gives at least 20; a font with taller metrics
    // raises it.
    const int height = std::max<int>(static_cast<int>(std::lround(fontPx * 1.25)), PixelSize(layout.get()).cy);
    if (cached) m_lineHeights.emplace(fontPx, height);
    return height;
}

std::vector<SStringW> SPangoTextMeasurer::WrapParagraph(const SStringW& paragraph, int fontPx, int width) const {
    // Nothing to wrap, or no room to do it in: the paragraph comes back as one line, so the result
    // is never empty here.
    if (width <= 0 || paragraph.IsEmpty()) return {paragraph};
    const bool cached = OnOwnerThread();
    // The same key form as for lines, but wraps have a cache of their own, so the two cannot be
    // mixed up.
    const LineKey key{paragraph.str(), fontPx, width, SEllipsis::None};
    if (cached) {
        CheckFontMap();
        if (const std::vector<SStringW>* lines = m_wraps.Find(key)) return *lines;
    }
    Tools tools;
    GetTools(fontPx, &tools);
    const SPangoLayoutPtr layout = NewLayout(tools.context, tools.font, paragraph.str());
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    // Breaks between words, and inside a word only when it is wider than the line by itself.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    const char* utf8 = pango_layout_get_text(layout.get());
    std::vector<SStringW> lines;
    for (GSList* it = pango_layout_get_lines_readonly(layout.get()); it != nullptr; it = it->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(it->data);
        // A line's start and length are in bytes, so the UTF-8 text is cut first and decoded
        // afterwards.
        const std::string_view bytes(utf8 + line->start_index, static_cast<size_t>(line->length));
        // Pango leaves the spaces at a break on the line before it; trimmed, they do not widen
        // that line when it is measured.
        lines.emplace_back(SLineWrap::TrimSpacesRight(win32::DecodeUtf8(bytes)));
    }
    if (cached) m_wraps.Add(key, lines, key.text.size());
    return lines;
}

SStringW SPangoTextMeasurer::FitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const {
    // Without an ellipsis mode the text is not shortened, so no layout is built.
    if (mode == SEllipsis::None) return text;
    Line scratch;
    // The text is copied into the result before `scratch` goes out of scope.
    return SStringW(GetLine(text, fontPx, width, mode, &scratch).text);
}

}  // namespace SOUI
