#pragma once
// Text metrics and drawing from Pango with the program's CJK-capable sans font. Metrics are
// unhinted and glyph positions unrounded, so widths grow in proportion to the font size at
// every scale.
//
// The thread that makes the measurer (the UI thread) keeps one Pango context, one font
// description per pixel size and the laid-out lines of the strings it met last (a bounded
// cache), so repeated measuring and drawing of the same text lays it out once. All of it is
// dropped when the font map changes (fontconfig reloaded), when the scale changes, or by
// DropCaches. Other threads get correct but uncached results.

#include <cairo.h>
#include <pango/pango.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "ITextMeasurer.h"

namespace SOUI {

struct SGObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using SPangoLayoutPtr = std::unique_ptr<PangoLayout, SGObjectUnref>;
using SPangoContextPtr = std::unique_ptr<PangoContext, SGObjectUnref>;

class SPangoTextMeasurer : public ITextMeasurer {
public:
    // Lines kept laid out; the least recently used goes first.
    static constexpr size_t kMaxCachedLines = 1024;

    SPangoTextMeasurer();
    ~SPangoTextMeasurer() override;
    SPangoTextMeasurer(const SPangoTextMeasurer&) = delete;
    SPangoTextMeasurer& operator=(const SPangoTextMeasurer&) = delete;

    CSize MeasureLine(const SStringW& text, int fontPx) const override;
    // The font's own line height, at least round(1.25 * px).
    int LineHeight(int fontPx) const override;
    // Pango's wrapping at word boundaries, between characters for words longer than the line.
    std::vector<SStringW> WrapParagraph(const SStringW& paragraph, int fontPx, int width) const override;
    // The text ShowLine shows: Pango's cut with "…" in place of what it hides.
    SStringW FitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const override;
    // The extent of the line ShowLine draws: Pango's own ellipsizing (see ShowLine).
    CSize MeasureFitLine(const SStringW& text, int fontPx, int width, SEllipsis mode) const override;
    void DropCaches() const override;
    // Drops the caches when `scale` differs from the last one told (first 100 %): windows
    // made later at the same scale (row panels, menus) keep them.
    void OnScaleChanged(int scale) const override;

    // Draws one line with its top-left at (x, y) in the current source of `cr`, exactly as
    // MeasureFitLine measured it. Wider than `width`, End ellipsizes at the end; Path keeps the
    // last path part (from the last "\" or "/") whole and ellipsizes the folders before it at
    // their end, or, without folders or when the part with "…" is still too wide, ellipsizes
    // in the middle, so the end of the name stays.
    void ShowLine(cairo_t* cr, const SStringW& text, int fontPx, int width, SEllipsis mode, int x, int y) const;

    // Lines in the cache now (for tests).
    size_t GetCachedLineCount() const { return m_lines.size(); }

    // Grey antialiasing, slight hinting, no hinted metrics, no rounded glyph positions. Every
    // context that measures or draws text takes these, so measured and drawn text agree.
    static void ApplyFontOptions(PangoContext* context);
    static const char* FontFamily() { return "Noto Sans CJK SC, Noto Sans, sans-serif"; }

private:
    using FontPtr = std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>;
    // One or two layouts side by side: a path shortened before its last part is the folders
    // (ellipsized) followed by the part.
    struct Line {
        SPangoLayoutPtr head;
        SPangoLayoutPtr tail;
        CSize headSize;
        CSize tailSize;
        CSize size;
        std::wstring text;  // as shown
    };
    struct LineKey {
        std::wstring text;
        int fontPx = 0;
        int width = -1;
        SEllipsis mode = SEllipsis::None;
        bool operator==(const LineKey& o) const {
            return fontPx == o.fontPx && width == o.width && mode == o.mode && text == o.text;
        }
    };
    struct LineKeyHash {
        size_t operator()(const LineKey& k) const;
    };
    using LineList = std::list<std::pair<LineKey, Line>>;
    // What one call lays out with: the cached context and font on the owning thread, fresh
    // ones elsewhere.
    struct Tools {
        SPangoContextPtr scratchContext;
        FontPtr scratchFont{nullptr, pango_font_description_free};
        PangoContext* context = nullptr;
        const PangoFontDescription* font = nullptr;
    };

    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    // Drops everything when the thread's font map is another one or changed since.
    void CheckFontMap() const;
    void GetTools(int fontPx, Tools* tools) const;
    Line MakeLine(const Tools& tools, const std::wstring& text, int width, SEllipsis mode) const;
    // The line for `text` in `width` by `mode` (a fitting text is its whole line), from the
    // cache on the owning thread; `scratch` holds it elsewhere.
    const Line& GetLine(const SStringW& text, int fontPx, int width, SEllipsis mode, Line* scratch) const;
    const Line& GetCachedLine(const LineKey& key) const;

    std::thread::id m_owner;
    mutable SPangoContextPtr m_context;
    mutable PangoFontMap* m_fontMap = nullptr;
    mutable guint m_fontMapSerial = 0;
    mutable int m_scale = 100;
    mutable std::map<int, FontPtr> m_fonts;    // font px -> description
    mutable std::map<int, int> m_lineHeights;  // font px -> line height
    mutable LineList m_lines;                  // most recently used first
    mutable std::unordered_map<LineKey, LineList::iterator, LineKeyHash> m_lineIndex;
};

}  // namespace SOUI
