#pragma once
// Drawing onto a Cairo image surface: fills, frames, clips (rectangle, round rectangle,
// ellipse), bitmaps (stretch, no-stretch, tile, nine-grid) and text with DrawText flags.
// Text goes through the measurer it is given: the fixed measurer draws each glyph as a box
// (deterministic pixels for tests), any other measurer draws with Pango.

#include <cairo.h>

#include "CRect.h"
#include "ITextMeasurer.h"
#include "SString.h"

namespace SOUI {

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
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

    // One line of text placed in `rc` by `format`. With DT_CALCRECT nothing is drawn and `rc`
    // becomes the text's extent at its left-top. DT_END_ELLIPSIS cuts the text to fit with "…".
    // Returns the height of the text.
    int DrawText(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color);

    // The longest head of `text` that, followed by an ellipsis, fits `width`.
    SStringW EllipsizeToWidth(const SStringW& text, int width, int fontPx) const;

private:
    void SetColor(COLORREF color);
    void DrawTextBoxes(const SStringW& text, int x, int y, int fontPx);
    void DrawTextPango(const SStringW& text, int x, int y, int fontPx);

    cairo_t* m_cr = nullptr;
    const ITextMeasurer* m_measurer = nullptr;
    int m_clipDepth = 0;
};

}  // namespace SOUI
