#include "SRichEdit.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SClipboard.h"
#include "SRenderTarget.h"

namespace SOUI {

namespace {

const ITextMeasurer* Measurer() {
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? &app->GetTextMeasurer() : nullptr;
}

}  // namespace

SRichEdit::SRichEdit() { m_bFocusable = true; }

SRichEdit::~SRichEdit() = default;

// --- attributes ---

HRESULT SRichEdit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    bool* flag = nullptr;
    if (name == L"readonly") flag = &m_bReadOnly;
    if (name == L"multilines") flag = &m_bMultiLines;
    if (name == L"wordwrap") flag = &m_bWordWrap;
    if (name == L"autosize") flag = &m_bAutoSize;
    if (flag == nullptr) return SPanel::SetAttribute(nameIn, value, bLoading);
    const bool on = ParseBool(value);
    if (on == *flag) return S_OK;
    *flag = on;
    m_layoutCache.reset();
    if (!bLoading) RequestRelayout();
    Invalidate();
    return S_OK;
}

UINT SRichEdit::GetTextFormat() const {
    UINT format = SPanel::GetTextFormat();
    if (!m_bMultiLines) return format;
    // Lines start at the top; a wrapping edit breaks words at its width.
    format &= ~(DT_SINGLELINE | DT_VCENTER | DT_BOTTOM);
    return IsWrapping() ? format | DT_WORDBREAK : format;
}

UINT SRichEdit::OnGetDlgCode() const {
    // TODO: an editable multi-line edit also wants Return once typing exists.
    return SC_WANTARROWS | SC_WANTCHARS;
}

// --- content and layout ---

void SRichEdit::OnContentChanged() {
    // An edit holds what it was given; translating would change the user's text.
    m_strText = m_strRawText;
    m_model.SetText(m_strText.str());
    m_bDragging = false;
    m_layoutCache.reset();
}

std::unique_ptr<SEditTextLayout> SRichEdit::MakeLayout(int wrapWidth) const {
    const ITextMeasurer* measurer = Measurer();
    if (measurer == nullptr) return nullptr;
    return std::make_unique<SEditTextLayout>(*measurer, m_model.GetText(), GetFontPx(), wrapWidth, m_bMultiLines);
}

const SEditTextLayout& SRichEdit::CurrentLayout() const {
    const int wrap = IsWrapping() ? std::max(1, GetClientRect().Width()) : -1;
    const LayoutKey key{wrap, GetFontPx(), Measurer()};
    if (m_layoutCache == nullptr || !(key == m_layoutKey)) {
        m_layoutCache = MakeLayout(wrap);
        m_layoutKey = key;
    }
    return *m_layoutCache;
}

CSize SRichEdit::GetDesiredSize(int wid, int /*hei*/) {
    const ITextMeasurer* measurer = Measurer();
    const int lineHeight = measurer != nullptr ? measurer->LineHeight(GetFontPx()) : 0;
    if (!m_bAutoSize) return SizeAroundContent(CSize(0, lineHeight));
    const CRect pad = GetPaddingPx();
    const CRect mar = GetMarginPx();
    const int extraW = pad.left + pad.right + mar.left + mar.right;
    int wrap = -1;
    if (IsWrapping()) {
        wrap = m_layoutParam.width.isSpecified() ? m_layoutParam.width.toPixelSize(m_nScale) : wid;
        wrap = wrap > extraW ? wrap - extraW : -1;  // no width known: lines break at line feeds only
    }
    const std::unique_ptr<SEditTextLayout> layout = MakeLayout(wrap);
    return SizeAroundContent(layout != nullptr ? layout->GetExtent() : CSize(0, lineHeight));
}

CPoint SRichEdit::LineOrigin(const SEditTextLayout& layout, int line) const {
    const CRect rc = GetClientRect();
    const int width = line >= 0 && line < layout.GetLineCount() ? layout.GetLines()[static_cast<size_t>(line)].width : 0;
    const UINT format = GetTextFormat();
    int x = rc.left;
    if ((format & DT_CENTER) != 0) x = rc.left + (rc.Width() - width) / 2;
    if ((format & DT_RIGHT) != 0) x = rc.right - width;
    int y = rc.top + line * layout.GetLineHeight();
    if (!m_bMultiLines) y = rc.top + (rc.Height() - layout.GetLineHeight()) / 2;
    return CPoint(x, y);
}

int SRichEdit::CharFromPos(const CPoint& pt) const {
    const SEditTextLayout& layout = CurrentLayout();
    const int line = layout.LineFromY(pt.y - LineOrigin(layout, 0).y);
    return layout.OffsetFromX(line, pt.x - LineOrigin(layout, line).x);
}

CPoint SRichEdit::PosFromChar(int offset) const {
    const SEditTextLayout& layout = CurrentLayout();
    const int line = layout.LineOfOffset(offset);
    const CPoint origin = LineOrigin(layout, line);
    return CPoint(origin.x + layout.XOfOffset(line, offset), origin.y);
}

// --- selection ---

void SRichEdit::ChangeSelection(int anchor, int caret) {
    const int oldAnchor = m_model.GetAnchor();
    const int oldCaret = m_model.GetCaret();
    m_model.SetSelection(anchor, caret);
    if (m_model.GetAnchor() != oldAnchor || m_model.GetCaret() != oldCaret) Invalidate();
}

void SRichEdit::SetSel(int anchor, int caret) { ChangeSelection(anchor, caret); }

void SRichEdit::SelectAll() { ChangeSelection(0, m_model.GetLength()); }

BOOL SRichEdit::Copy() {
    if (!m_model.HasSelection()) return FALSE;
    return SClipboard::Get().SetText(GetSelText()) ? TRUE : FALSE;
}

// --- mouse ---

void SRichEdit::NoteMouseKeys(UINT nFlags) { m_bCtrl = (nFlags & MK_CONTROL) != 0; }

void SRichEdit::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    if (HitScrollBar(pt, nullptr) != kPartNone) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    NoteMouseKeys(nFlags);
    const int at = CharFromPos(pt);
    if ((nFlags & MK_SHIFT) != 0) {
        ChangeSelection(m_model.GetAnchor(), at);
    } else {
        ChangeSelection(at, at);
    }
    SetCapture();
    m_bDragging = true;
}

void SRichEdit::OnMouseMove(UINT nFlags, const CPoint& pt) {
    if (!m_bDragging) {
        SPanel::OnMouseMove(nFlags, pt);
        return;
    }
    ChangeSelection(m_model.GetAnchor(), CharFromPos(pt));
}

void SRichEdit::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    if (!m_bDragging) {
        SPanel::OnLButtonUp(nFlags, pt);
        return;
    }
    ChangeSelection(m_model.GetAnchor(), CharFromPos(pt));
    m_bDragging = false;
    ReleaseCapture();
}

void SRichEdit::OnLButtonDblClk(UINT nFlags, const CPoint& pt) {
    NoteMouseKeys(nFlags);
    const SEditTextLayout& layout = CurrentLayout();
    const int line = layout.LineFromY(pt.y - LineOrigin(layout, 0).y);
    const int index = layout.CharFromX(line, pt.x - LineOrigin(layout, line).x);
    if (index < 0) return;  // an empty line has no word
    const std::pair<int, int> word = m_model.WordAt(index);
    ChangeSelection(word.first, word.second);
}

void SRichEdit::OnCaptureChanged() {
    m_bDragging = false;
    SPanel::OnCaptureChanged();
}

// --- keyboard ---

void SRichEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_CONTROL) {
        m_bCtrl = true;
        return;
    }
    if (m_bCtrl && nChar == 'A') {
        SelectAll();
        return;
    }
    if (m_bCtrl && nChar == 'C') {
        Copy();
        return;
    }
    SPanel::OnKeyDown(nChar, nRepCnt, nFlags);
}

void SRichEdit::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_CONTROL) m_bCtrl = false;
    SPanel::OnKeyUp(nChar, nRepCnt, nFlags);
}

void SRichEdit::OnChar(UINT /*nChar*/, UINT /*nRepCnt*/, UINT /*nFlags*/) {
    // A read-only edit takes characters and changes nothing.
    // TODO: typing (caret, input method, EN_CHANGE) replaces the selection when not read-only.
}

void SRichEdit::OnKillFocus(SWND wndFocus) {
    m_bCtrl = false;
    SPanel::OnKillFocus(wndFocus);
}

// --- painting ---

void SRichEdit::DrawSelection(SRenderTarget& rt, const SEditTextLayout& layout, int line, const CPoint& origin) const {
    const SEditTextLayout::Line& l = layout.GetLines()[static_cast<size_t>(line)];
    const int first = std::max(m_model.GetSelStart(), l.start);
    const int last = std::min(m_model.GetSelEnd(), l.end);
    // A selection running on past the line's end also takes the break: a space's width more.
    const bool runsOn = m_model.GetSelEnd() > l.end && m_model.GetSelStart() <= l.end && line + 1 < layout.GetLineCount();
    if (first >= last && !runsOn) return;
    int right = origin.x + layout.XOfOffset(line, std::max(first, last));
    if (runsOn) right += Measurer()->MeasureLine(SStringW(L" "), GetFontPx()).cx;
    const int left = origin.x + layout.XOfOffset(line, std::min(first, l.end));
    rt.FillRect(CRect(left, origin.y, right, origin.y + layout.GetLineHeight()), kSelectionColor);
}

void SRichEdit::OnDrawContent(SRenderTarget& rt) {
    const CRect rc = GetClientRect();
    if (m_model.GetLength() == 0) {
        OnDrawEmpty(rt, rc);
        return;
    }
    if (Measurer() == nullptr) return;
    const SEditTextLayout& layout = CurrentLayout();
    const bool showSelection = m_model.HasSelection() && IsFocused();
    const COLORREF color = GetTextColor();
    rt.PushClipRect(rc);
    for (int i = 0; i < layout.GetLineCount(); ++i) {
        const CPoint origin = LineOrigin(layout, i);
        if (origin.y >= rc.bottom) break;
        if (origin.y + layout.GetLineHeight() <= rc.top) continue;
        if (showSelection) DrawSelection(rt, layout, i, origin);
        const SEditTextLayout::Line& l = layout.GetLines()[static_cast<size_t>(i)];
        if (l.end == l.start) continue;
        CRect rcLine(origin.x, origin.y, std::max<int>(origin.x + l.width, rc.right), origin.y + layout.GetLineHeight());
        rt.DrawText(SStringW(layout.GetLineText(i)), &rcLine, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX,
                    GetFontPx(), color);
    }
    rt.PopClip();
}

}  // namespace SOUI
