#pragma once
// Drawing onto a Cairo image surface: fills, frames, clips (rectangle, round rectangle,
// ellipse), bitmaps (stretch, no-stretch, tile, nine-grid) and text with DrawText flags.
// Text goes through the measurer it is given: the fixed measurer draws each glyph as a box
// (deterministic pixels for tests), any other measurer draws with Pango. Measuring and drawing
// break lines the same way: drawing shows the lines the measurer wrapped to.

#include <cairo.h>

#include <memory>

#include "CRect.h"
#include "ITextMeasurer.h"
#include "SString.h"

namespace SOUI {

class SPangoTextMeasurer;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;  // accepted; "&" is never a prefix here
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// How a bitmap fills its destination.
enum class SExpandMode { Stretch, NoStretch, Tile };
// Sampling when a bitmap is scaled.
enum class SFilterLevel { None, Low, High };

class SRenderTarget {
public:
    // Draws on `surface` (not owned; must outlive this). `measurer` is not owned either.
    SRenderTarget(cairo_surface_t* surface, const ITextMeasurer* measurer);
    ~SRenderTarget();
    SRenderTarget(const SRenderTarget&) = delete;
    SRenderTarget& operator=(const SRenderTarget&) = delete;

    cairo_t* GetCairo() const { return m_cr; }
    const ITextMeasurer* GetMeasurer() const { return m_measurer; }

    // Colours are RGBA packed 0xAABBGGRR (see SNamedColor.h).
    void FillRect(const CRect& rc, COLORREF color);
    void FillRoundRect(const CRect& rc, int radius, COLORREF color);
    // A frame of `width` pixels drawn inside `rc`.
    void DrawRect(const CRect& rc, COLORREF color, int width = 1);
    void DrawLine(const CPoint& from, const CPoint& to, COLORREF color, int width = 1);

    // Clips are a stack; each push narrows the current clip.
    void PushClipRect(const CRect& rc);
    void PushClipRoundRect(const CRect& rc, int radius);
    void PushClipEllipse(const CRect& rc);
    void PopClip();
    int GetClipDepth() const { return m_clipDepth; }

    // `src` part of `bmp` (empty: all of it) into `dst`; alpha 0..255.
    void DrawBitmap(cairo_surface_t* bmp, const CRect& dst, const CRect& src, SExpandMode mode, BYTE alpha = 0xFF,
                    SFilterLevel filter = SFilterLevel::Low);
    // Nine-grid: the `margin` borders of `src` keep their size, the middle stretches or tiles.
    void DrawBitmap9(cairo_surface_t* bmp, const CRect& dst, const CRect& src, const CRect& margin, SExpandMode mode,
                     BYTE alpha = 0xFF, SFilterLevel filter = SFilterLevel::Low);

    // Text placed in `rc` by `format`, clipped to it. Returns the height of the text.
    // - DT_SINGLELINE: one line; line feeds show as spaces; DT_VCENTER/DT_BOTTOM place it.
    // - Otherwise lines break at line feeds (see STextLayout) and, with DT_WORDBREAK, wrap to
    //   the width of `rc` (an empty width wraps nothing). Each line is aligned on its own by
    //   DT_CENTER/DT_RIGHT. DT_VCENTER/DT_BOTTOM place the block of lines as a whole while it
    //   fits the height; a taller block starts at the top so its first lines stay readable.
    // - DT_CALCRECT draws nothing: `rc` becomes the text's extent at its left-top (the widest
    //   line by all lines).
    // - DT_END_ELLIPSIS cuts a line wider than `rc` with "…" at its end; DT_PATH_ELLIPSIS
    //   keeps the end of a path or file name and puts "…" before its last part or in its
    //   middle (see SLineWrap::Ellipsize). With several lines, the last one that fits the
    //   height wholly also ends with "…" when lines follow it. Pango draws its own ellipsis;
    //   the placement uses the width of the shortened line.
    int DrawText(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color);

    // `text` when it fits `width`, else its longest head that, followed by an ellipsis, fits.
    SStringW EllipsizeToWidth(const SStringW& text, int width, int fontPx) const;
    // How DT_END_ELLIPSIS / DT_PATH_ELLIPSIS in `format` shorten a line (path wins).
    static SEllipsis EllipsisOf(UINT format);

private:
    void SetColor(COLORREF color);
    int DrawSingleLine(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color);
    int DrawLines(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color);
    // One line with its top-left at (x, y), shortened to `width` by `mode`, in the current
    // colour and clip.
    void DrawLineAt(const SStringW& text, int x, int y, int fontPx, int width, SEllipsis mode);
    void DrawTextBoxes(const SStringW& text, int x, int y, int fontPx);

    cairo_t* m_cr = nullptr;
    const ITextMeasurer* m_measurer = nullptr;
    // Draws the text of a measurer that cannot draw (neither Pango nor fixed); made on first use.
    std::unique_ptr<SPangoTextMeasurer> m_pango;
    int m_clipDepth = 0;
};

}  // namespace SOUI
