#pragma once
// Text metrics and drawing from Pango with the program's CJK-capable sans font. Metrics are
// unhinted and glyph positions unrounded, so widths grow in proportion to the font size at
// every scale.
//
// The thread that makes the measurer (the UI thread) keeps one Pango context, one font
// description per pixel size, the laid-out lines of the strings it met last and the last
// paragraphs it wrapped (bounded caches), so repeated measuring and drawing of the same text
// lays it out once. All of it is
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
#include <vector>

#include "ITextMeasurer.h"

namespace SOUI {

struct SGObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using SPangoLayoutPtr = std::unique_ptr<PangoLayout, SGObjectUnref>;
using SPangoContextPtr = std::unique_ptr<PangoContext, SGObjectUnref>;

// At most `capacity` values by key, costing at most `maxCost` together (the newest value is
// kept whatever it costs); the least recently used go first.
template <class Key, class Value, class Hash>
class SLruCache {
public:
    SLruCache(size_t capacity, size_t maxCost) : m_capacity(capacity), m_maxCost(maxCost) {}
    // The value of `key`, now the most recently used; null when there is none.
    Value* Find(const Key& key) {
        const auto found = m_index.find(key);
        if (found == m_index.end()) return nullptr;
        m_items.splice(m_items.begin(), m_items, found->second);
        return &found->second->value;
    }
    // Adds a value for a `key` that has none.
    Value& Add(const Key& key, Value value, size_t cost) {
        m_items.push_front(Item{key, std::move(value), cost});
        m_index.emplace(key, m_items.begin());
        m_cost += cost;
        while (m_items.size() > 1 && (m_items.size() > m_capacity || m_cost > m_maxCost)) {
            m_cost -= m_items.back().cost;
            m_index.erase(m_items.back().key);
            m_items.pop_back();
        }
        return m_items.front().value;
    }
    void Clear() {
        m_index.clear();
        m_items.clear();
        m_cost = 0;
    }
    size_t Size() const { return m_items.size(); }
    size_t Cost() const { return m_cost; }

private:
    struct Item {
        Key key;
        Value value;
        size_t cost = 0;
    };
    using List = std::list<Item>;
    size_t m_capacity;
    size_t m_maxCost;
    size_t m_cost = 0;
    List m_items;  // most recently used first
    std::unordered_map<Key, typename List::iterator, Hash> m_index;
};

class SPangoTextMeasurer : public ITextMeasurer {
public:
    // Lines kept laid out and paragraphs kept wrapped; the least recently used go first. A
    // laid-out character holds about 40 bytes: the characters kept are bounded as well, so that
    // edits of a long text do not keep a layout of every version.
    static constexpr size_t kMaxCachedLines = 1024;
    static constexpr size_t kMaxCachedWraps = 256;
    static constexpr size_t kMaxCachedChars = size_t{1} << 19;

    SPangoTextMeasurer();
    ~SPangoTextMeasurer() override;
    SPangoTextMeasurer(const SPangoTextMeasurer&) = delete;
    SPangoTextMeasurer& operator=(const SPangoTextMeasurer&) = delete;

    CSize MeasureLine(const SStringW& text, int fontPx) const override;
    // The font's own line height, at least round(1.25 * px).
    int LineHeight(int fontPx) const override;
    // From the logical widths of the characters in the line's layout, rounded up as the
    // line's extent is.
    std::vector<int> MeasureOffsets(const SStringW& text, int fontPx) const override;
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

    // Lines and wrapped paragraphs in the caches now (for tests).
    size_t GetCachedLineCount() const { return m_lines.Size(); }
    size_t GetCachedWrapCount() const { return m_wraps.Size(); }
    size_t GetCachedLineChars() const { return m_lines.Cost(); }
    size_t GetCachedWrapChars() const { return m_wraps.Cost(); }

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
    mutable SLruCache<LineKey, Line, LineKeyHash> m_lines{kMaxCachedLines, kMaxCachedChars};
    // Key width: the wrap width.
    mutable SLruCache<LineKey, std::vector<SStringW>, LineKeyHash> m_wraps{kMaxCachedWraps, kMaxCachedChars};
};

}  // namespace SOUI
