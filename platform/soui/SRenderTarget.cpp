/*
 * Draws shapes, bitmaps and text on a cairo surface through one context that lives as long as the
 * object. Clips nest as saved context states, so pushes and pops must pair up. Text is first
 * measured by the supplied measurer, then placed by the format flags, and finally drawn line by
 * line under a clip of its rectangle. Pango, fixed-width and other measurers part ways only in
 * that last step, so the layout code is shared. Colour is context state, set before each fill,
 * stroke or line of text that relies on it.
 */
#include "SRenderTarget.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "SFixedTextMeasurer.h"
#include "SLineWrap.h"
#include "SPangoTextMeasurer.h"
#include "STextLayout.h"

namespace SOUI {
namespace {

// Lines break at line feeds only when the format has no DT_WORDBREAK.
int WrapWidth(UINT format, const CRect& rc) { return (format & DT_WORDBREAK) != 0 ? rc.Width() : -1; }

// The radius is limited to half of each side, so the arcs cannot overlap: 100 by 20 with radius 50
// uses 10. Starting a new sub-path keeps cairo from joining an earlier current point to the first
// arc.
void AddRoundRectPath(cairo_t* cr, const CRect& rc, int radius) {
    const double r = std::min({static_cast<double>(radius), rc.Width() / 2.0, rc.Height() / 2.0});
    const double l = rc.left, t = rc.top, ri = rc.right, b = rc.bottom;
    cairo_new_sub_path(cr);
    cairo_arc(cr, ri - r, t + r, r, -M_PI / 2, 0);
    cairo_arc(cr, ri - r, b - r, r, 0, M_PI / 2);
    cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

cairo_filter_t ToCairoFilter(SFilterLevel level) {
    switch (level) {
        case SFilterLevel::None: return CAIRO_FILTER_NEAREST;
        case SFilterLevel::High: return CAIRO_FILTER_BEST;
        case SFilterLevel::Low: break;
    }
    return CAIRO_FILTER_BILINEAR;
}

}  // namespace

// The context holds its own reference to the surface. The measurer is merely borrowed: it is not
// freed here and must outlive its use by this object.
SRenderTarget::SRenderTarget(cairo_surface_t* surface, const ITextMeasurer* measurer)
    : m_cr(cairo_create(surface)), m_measurer(measurer) {}

SRenderTarget::~SRenderTarget() { cairo_destroy(m_cr); }

// Path wins when both ellipsis flags are set.
SEllipsis SRenderTarget::EllipsisOf(UINT format) {
    if ((format & DT_PATH_ELLIPSIS) != 0) return SEllipsis::Path;
    return (format & DT_END_ELLIPSIS) != 0 ? SEllipsis::End : SEllipsis::None;
}

// Red sits in the lowest byte and alpha in the highest, so a colour with a zero top byte draws
// nothing visible.
void SRenderTarget::SetColor(COLORREF c) {
    cairo_set_source_rgba(m_cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
}

void SRenderTarget::FillRect(const CRect& rc, COLORREF color) {
    if (rc.IsRectEmpty()) return;
    SetColor(color);
    cairo_rectangle(m_cr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_fill(m_cr);
}

void SRenderTarget::FillRoundRect(const CRect& rc, int radius, COLORREF color) {
    if (rc.IsRectEmpty()) return;
    SetColor(color);
    AddRoundRectPath(m_cr, rc, radius);
    cairo_fill(m_cr);
}

void SRenderTarget::DrawRect(const CRect& rc, COLORREF color, int width) {
    if (rc.IsRectEmpty() || width <= 0) return;
    SetColor(color);
    // Outer rectangle minus inner one: crisp frames without half-pixel strokes.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(m_cr, rc.left, rc.top, rc.Width(), rc.Height());
    CRect in = rc;
    in.DeflateRect(width, width, width, width);
    // A frame too thick for its rectangle has no inner part and becomes solid, as 10 by 10 with
    // width 5 does.
    if (!in.IsRectEmpty()) cairo_rectangle(m_cr, in.left, in.top, in.Width(), in.Height());
    cairo_fill(m_cr);
    // The fill rule outlives the call in the context, so it is put back for later fills.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

void SRenderTarget::DrawLine(const CPoint& from, const CPoint& to, COLORREF color, int width) {
    SetColor(color);
    cairo_set_line_width(m_cr, width);
    // Cairo centres a stroke on its path. For an odd width the half pixel makes horizontal and
    // vertical lines cover whole pixels: width 1 at y 10 fills 10 to 11 instead of half of two
    // rows.
    const double half = (width % 2) != 0 ? 0.5 : 0.0;
    cairo_move_to(m_cr, from.x + half, from.y + half);
    cairo_line_to(m_cr, to.x + half, to.y + half);
    cairo_stroke(m_cr);
}

void SRenderTarget::PushClipRect(const CRect& rc) {
    cairo_save(m_cr);
    // Cairo would accept a negative size and extend the rectangle the other way; limiting it to 0
    // makes an inverted rectangle clip everything out.
    cairo_rectangle(m_cr, rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()));
    cairo_clip(m_cr);
    ++m_clipDepth;
}

void SRenderTarget::PushClipRoundRect(const CRect& rc, int radius) {
    cairo_save(m_cr);
    if (rc.IsRectEmpty()) {
        // An empty shape still pushes a level that hides everything, so the caller's PopClip stays
        // matched.
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    } else {
        AddRoundRectPath(m_cr, rc, radius);
    }
    cairo_clip(m_cr);
    ++m_clipDepth;
}

void SRenderTarget::PushClipEllipse(const CRect& rc) {
    cairo_save(m_cr);
    if (rc.IsRectEmpty()) {
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    } else {
        // The inner save confines the scaling that turns a unit circle into the ellipse. The path
        // survives the restore, while later drawing under this clip keeps its normal coordinates.
        cairo_save(m_cr);
        cairo_translate(m_cr, rc.left + rc.Width() / 2.0, rc.top + rc.Height() / 2.0);
        cairo_scale(m_cr, rc.Width() / 2.0, rc.Height() / 2.0);
        cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(m_cr);
    }
    cairo_clip(m_cr);
    ++m_clipDepth;
}

void SRenderTarget::PopClip() {
    // An extra pop is ignored, since a cairo_restore without its save would put the context into
    // an error state.
    if (m_clipDepth == 0) return;
    cairo_restore(m_cr);
    --m_clipDepth;
}

// An empty source rectangle stands for the whole image. Tile repeats the source part from the
// target's top-left corner, Stretch scales it to the target, and another mode draws it unscaled
// from that corner, clipped to the target.
void SRenderTarget::DrawBitmap(cairo_surface_t* bmp, const CRect& dst, const CRect& srcIn, SExpandMode mode,
                               BYTE alpha, SFilterLevel filter) {
    if (bmp == nullptr || dst.IsRectEmpty()) return;
    CRect src = srcIn;
    if (src.IsRectEmpty()) {
        src = CRect(0, 0, cairo_image_surface_get_width(bmp), cairo_image_surface_get_height(bmp));
    }
    if (src.IsRectEmpty()) return;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(m_cr);
    if (mode == SExpandMode::Tile) {
        // A sub-surface repeats only the source part.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(bmp, src.left, src.top, src.Width(), src.Height());
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(part);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix maps drawing coordinates to pattern coordinates, hence the minus signs:
        // with dst.left at 30, x 30 reads pattern column 0.
        cairo_matrix_init_translate(&m, -dst.left, -dst.top);
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(m_cr, pat);
        cairo_paint_with_alpha(m_cr, alpha / 255.0);
        cairo_pattern_destroy(pat);
        cairo_surface_destroy(part);
    } else {
        cairo_translate(m_cr, dst.left, dst.top);
        if (mode == SExpandMode::Stretch) {
            cairo_scale(m_cr, static_cast<double>(dst.Width()) / src.Width(),
                        static_cast<double>(dst.Height()) / src.Height());
        }
        // A sub-surface: stretched edges take the part's own pixels, not transparency or the
        // neighbouring frame of a skin.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(bmp, src.left, src.top, src.Width(), src.Height());
        cairo_set_source_surface(m_cr, part, 0, 0);
        // This pattern belongs to the context and must not be destroyed here, unlike the one
        // created for tiling.
        cairo_pattern_t* pat = cairo_get_source(m_cr);
        cairo_pattern_set_filter(pat, ToCairoFilter(filter));
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        // Padding extends the edge pixels without end, so an unscaled image smaller than the
        // target would smear over the rest without this clip.
        cairo_rectangle(m_cr, 0, 0, src.Width(), src.Height());
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, alpha / 255.0);
        cairo_surface_destroy(part);
    }
    cairo_restore(m_cr);
}

// Cuts source and target into a 3 by 3 grid with the same margins, so corners keep their size
// while the strips between them absorb the difference. With margins of 10, a source 30 wide and a
// target 100 wide, the columns split at 0, 10, 20, 30 and 0, 10, 90, 100: the middle 10 pixels
// cover 80.
void SRenderTarget::DrawBitmap9(cairo_surface_t* bmp, const CRect& dst, const CRect& src, const CRect& mg,
                                SExpandMode mode, BYTE alpha, SFilterLevel filter) {
    if (bmp == nullptr || dst.IsRectEmpty() || src.IsRectEmpty()) return;
    const int sx[4] = {src.left, src.left + mg.left, src.right - mg.right, src.right};
    const int sy[4] = {src.top, src.top + mg.top, src.bottom - mg.bottom, src.bottom};
    const int dx[4] = {dst.left, dst.left + mg.left, dst.right - mg.right, dst.right};
    const int dy[4] = {dst.top, dst.top + mg.top, dst.bottom - mg.bottom, dst.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const CRect s(sx[col], sy[row], sx[col + 1], sy[row + 1]);
            const CRect d(dx[col], dy[row], dx[col + 1], dy[row + 1]);
            // The source check matters beyond saving work: DrawBitmap would read an empty source
            // cell as the whole image.
            if (s.IsRectEmpty() || d.IsRectEmpty()) continue;
            const bool middle = row == 1 || col == 1;
            DrawBitmap(bmp, d, s, middle ? mode : SExpandMode::Stretch, alpha, filter);
        }
    }
}

SStringW SRenderTarget::EllipsizeToWidth(const SStringW& text, int width, int fontPx) const {
    // Without a measurer the text comes back uncut.
    return m_measurer == nullptr ? text : m_measurer->FitLine(text, fontPx, width, SEllipsis::End);
}

int SRenderTarget::DrawText(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color) {
    if (rc == nullptr || m_measurer == nullptr) return 0;
    if ((format & DT_SINGLELINE) != 0) return DrawSingleLine(text, rc, format, fontPx, color);
    return DrawLines(text, rc, format, fontPx, color);
}

int SRenderTarget::DrawSingleLine(const SStringW& textIn, CRect* rc, UINT format, int fontPx, COLORREF color) {
    std::wstring flat = textIn.str();
    // Each break character becomes one space, so a CR LF pair leaves two.
    std::replace_if(flat.begin(), flat.end(), [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; }, L' ');
    const SStringW text(flat);
    // Measuring gives the whole text's extent; drawing measures the line it draws.
    const SEllipsis mode = (format & DT_CALCRECT) != 0 ? SEllipsis::None : EllipsisOf(format);
    const CSize ext = m_measurer->MeasureFitLine(text, fontPx, rc->Width(), mode);
    // Calculating moves only the right and bottom edges of the caller's rectangle and draws
    // nothing.
    if ((format & DT_CALCRECT) != 0) {
        rc->right = rc->left + ext.cx;
        rc->bottom = rc->top + ext.cy;
        return ext.cy;
    }
    if (text.IsEmpty() || rc->IsRectEmpty()) return ext.cy;
    int x = rc->left;
    // Text wider than the rectangle gets a negative offset and overhangs both sides evenly, where
    // the clip cuts it.
    if ((format & DT_CENTER) != 0) x = rc->left + (rc->Width() - ext.cx) / 2;
    else if ((format & DT_RIGHT) != 0) x = rc->right - ext.cx;
    int y = rc->top;
    if ((format & DT_VCENTER) != 0) y = rc->top + (rc->Height() - ext.cy) / 2;
    else if ((format & DT_BOTTOM) != 0) y = rc->bottom - ext.cy;
    PushClipRect(*rc);
    SetColor(color);
    DrawLineAt(text, x, y + (ext.cy - m_measurer->LineHeight(fontPx)) / 2, fontPx, rc->Width(), mode);
    PopClip();
    return ext.cy;
}

// Wraps the text, or splits it at line feeds only, then draws the lines as one block. Without an
// ellipsis flag the clip alone cuts what does not fit; with one, surplus lines are dropped and the
// last kept line is marked.
int SRenderTarget::DrawLines(const SStringW& text, CRect* rc, UINT format, int fontPx, COLORREF color) {
    const STextLayout layout(*m_measurer, text, fontPx, WrapWidth(format, *rc));
    if ((format & DT_CALCRECT) != 0) {
        rc->right = rc->left + layout.GetExtent().cx;
        rc->bottom = rc->top + layout.GetExtent().cy;
        return layout.GetExtent().cy;
    }
    std::vector<SStringW> lines = layout.GetLines();
    const int lineH = layout.GetLineHeight();
    if (lines.empty() || rc->IsRectEmpty() || lineH <= 0) return layout.GetExtent().cy;
    std::vector<int> widths(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) widths[i] = layout.GetLineWidth(i);
    const SEllipsis mode = EllipsisOf(format);
    std::vector<SEllipsis> modes(lines.size(), mode);
    if (mode != SEllipsis::None) {
        // Only whole lines count, but at least one stays: a height of 50 with lines of 20 keeps 2.
        const size_t fit = static_cast<size_t>(std::max(1, rc->Height() / lineH));
        const bool hidden = lines.size() > fit;
        if (hidden) {
            lines.resize(fit);
            modes.resize(fit);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool last = hidden && i + 1 == lines.size();
            // A line that fits keeps its layout width; the rest are measured again below.
            if (!last && widths[i] <= rc->Width()) continue;
            // The last shown line says that more follows: "…" after it, cut at its end.
            if (last) {
                lines[i] = SStringW(SLineWrap::TrimSpacesRight(lines[i].str()) + kEllipsis);
                modes[i] = SEllipsis::End;
            }
            // Alignment needs the width after the cut, not that of the full line.
            widths[i] = m_measurer->MeasureFitLine(lines[i], fontPx, rc->Width(), modes[i]).cx;
        }
    }
    const int blockH = static_cast<int>(lines.size()) * lineH;
    int y = rc->top;
    // A block taller than the rectangle starts at the top whatever the vertical flags say, so its
    // first lines stay visible.
    if (blockH <= rc->Height()) {
        if ((format & DT_VCENTER) != 0) y = rc->top + (rc->Height() - blockH) / 2;
        else if ((format & DT_BOTTOM) != 0) y = rc->bottom - blockH;
    }
    PushClipRect(*rc);
    SetColor(color);
    // A line that starts above the bottom edge is still drawn, partly clipped if need be.
    for (size_t i = 0; i < lines.size() && y < rc->bottom; ++i, y += lineH) {
        // Blank lines draw nothing but keep their height, because y advances in the loop header.
        if (lines[i].IsEmpty()) continue;
        int x = rc->left;
        if ((format & DT_CENTER) != 0) x = rc->left + (rc->Width() - widths[i]) / 2;
        else if ((format & DT_RIGHT) != 0) x = rc->right - widths[i];
        DrawLineAt(lines[i], x, y, fontPx, rc->Width(), modes[i]);
    }
    PopClip();
    return blockH;
}

// Expects the colour to be set already. The Pango measurer cuts and draws in one step, matching
// its own measurement. Otherwise the measurer cuts the text first, and the result is drawn as
// boxes for the fixed measurer or as real glyphs for another one.
void SRenderTarget::DrawLineAt(const SStringW& text, int x, int y, int fontPx, int width, SEllipsis mode) {
    if (const auto* pango = dynamic_cast<const SPangoTextMeasurer*>(m_measurer)) {
        pango->ShowLine(m_cr, text, fontPx, width, mode, x, y);
        return;
    }
    const SStringW line = m_measurer->FitLine(text, fontPx, width, mode);
    if (dynamic_cast<const SFixedTextMeasurer*>(m_measurer) != nullptr) {
        DrawTextBoxes(line, x, y, fontPx);
        return;
    }
    // Created on first need and kept, so its layout caches serve later lines. Width -1 and no
    // ellipsis prevent a second cut.
    if (!m_pango) m_pango = std::make_unique<SPangoTextMeasurer>();
    m_pango->ShowLine(m_cr, line, fontPx, -1, SEllipsis::None, x, y);
}

void SRenderTarget::DrawTextBoxes(const SStringW& text, int x, int y, int fontPx) {
    // Each glyph is a box inside its advance, between the line's ascent and baseline.
    const int lineH = m_measurer->LineHeight(fontPx);
    const int top = y + (lineH - fontPx) / 2;
    for (wchar_t ch : text.str()) {
        // At 13 pixels a wide character advances 13 and another one 7; the box is one pixel
        // narrower, which leaves a gap between neighbours.
        const int adv = SFixedTextMeasurer::IsWideChar(ch) ? fontPx : (fontPx + 1) / 2;
        if (ch != L' ' && adv > 1) cairo_rectangle(m_cr, x, top, adv - 1, fontPx);
        x += adv;
    }
    // One fill paints the boxes gathered in the path.
    cairo_fill(m_cr);
}

}  // namespace SOUI
