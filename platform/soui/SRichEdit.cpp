/*
 * A text edit that keeps text, anchor and caret in m_model and uses a cached line layout to turn
 * offsets into pixels and back. Typing, deleting, cut and paste end in ReplaceSel, and a real
 * change then runs OnTextEdited to refresh strings, layout, scroll and listeners. Caret moves and
 * mouse drags go through ChangeSelection instead. Whoever changes the text must drop
 * m_layoutCache, because its key holds only wrap width, font size and measurer. Caret restarts
 * also report the caret's rectangle to the host for the input method.
 */
#include "SRichEdit.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SClipboard.h"
#include "SEvents.h"
#include "SHostWnd.h"
#include "SRenderTarget.h"

namespace SOUI {

namespace {

// Null while there is no application object; MakeLayout then returns null too.
const ITextMeasurer* Measurer() {
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? &app->GetTextMeasurer() : nullptr;
}

// A single-line edit keeps what comes before the first line break.
std::wstring FirstLine(const std::wstring& text) { return text.substr(0, text.find_first_of(L"\r\n")); }

}  // namespace

SRichEdit::SRichEdit() {
    m_bFocusable = true;
    m_evtSet.AddEvent(EventRENotify::EventID, EventRENotify::EventName());
}

SRichEdit::~SRichEdit() = default;

// --- attributes ---

HRESULT SRichEdit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The on/off attributes share one path: the name picks the member, and the code after the
    // chain compares, stores and refreshes it.
    const SStringW name = LowerName(nameIn);
    bool* flag = nullptr;
    if (name == L"readonly") flag = &m_bReadOnly;
    if (name == L"multilines") flag = &m_bMultiLines;
    if (name == L"wordwrap") flag = &m_bWordWrap;
    if (name == L"autosize") flag = &m_bAutoSize;
    if (name == L"number") flag = &m_bNumber;
    if (name == L"maxbuf") {
        int count = 0;
        if (!ParseInt(value, &count)) return E_FAIL;
        // Zero means no limit, and negative counts become zero. The limit applies to typed and
        // pasted text; text already present is not cut.
        m_nMaxBuf = std::max(0, count);
        return S_OK;
    }
    if (flag == nullptr) return SPanel::SetAttribute(nameIn, value, bLoading);
    const bool on = ParseBool(value);
    if (on == *flag) return S_OK;
    *flag = on;
    // The multi-line flag is not part of the layout key, so the cache has to be dropped by hand
    // here.
    m_layoutCache.reset();
    // A focused edit turning read-only stops taking text from the input method, and back.
    if (flag == &m_bReadOnly && IsFocused()) {
        UpdateImeState(IsCaretWanted());
        RestartCaretBlink();
    }
    if (!bLoading) RequestRelayout();
    Invalidate();
    return S_OK;
}

UINT SRichEdit::GetTextFormat() const {
    // DT_CENTER and DT_RIGHT from the panel are kept, as LineOrigin reads them to align each line.
    UINT format = SPanel::GetTextFormat();
    if (!m_bMultiLines) return format;
    // Lines start at the top; a wrapping edit breaks words at its width.
    format &= ~(DT_SINGLELINE | DT_VCENTER | DT_BOTTOM);
    return IsWrapping() ? format | DT_WORDBREAK : format;
}

// Return is asked for only where OnEditKey would insert a line feed: in a multi-line edit that is
// not read-only.
UINT SRichEdit::OnGetDlgCode() const {
    const UINT code = SC_WANTARROWS | SC_WANTCHARS;
    return m_bMultiLines && !m_bReadOnly ? code | SC_WANTRETURN : code;
}

// --- content and layout ---

void SRichEdit::OnContentChanged() {
    // An edit holds what it was given; translating would change the user's text.
    m_strText = m_strRawText;
    m_model.SetText(m_strText.str());
    // A running drag ends here, as the anchor it was extending belonged to the old text.
    m_bDragging = false;
    m_layoutCache.reset();
    m_scrollX = m_scrollY = 0;
    if (IsCaretWanted()) UpdateImeState(true);
}

// Builds a layout without touching the cache, so GetDesiredSize can try another width while
// painting keeps its own. A wrap width of -1 means no wrapping.
std::unique_ptr<SEditTextLayout> SRichEdit::MakeLayout(int wrapWidth) const {
    const ITextMeasurer* measurer = Measurer();
    if (measurer == nullptr) return nullptr;
    return std::make_unique<SEditTextLayout>(*measurer, m_model.GetText(), GetFontPx(), wrapWidth, m_bMultiLines);
}

// Needs a measurer, since the result is dereferenced. The returned reference lasts until the cache
// is reset or the key changes, so do not hold it across an edit.
const SEditTextLayout& SRichEdit::CurrentLayout() const {
    // At least 1 when wrapping, so an edit squeezed to nothing still passes a positive width.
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
    // Without autosize the text has no say in the size: one line's height and no width are
    // requested.
    if (!m_bAutoSize) return SizeAroundContent(CSize(0, lineHeight));
    const CRect pad = GetPaddingPx();
    const CRect mar = GetMarginPx();
    const int extraW = pad.left + pad.right + mar.left + mar.right;
    int wrap = -1;
    if (IsWrapping()) {
        // A width given in the layout wins over the one offered. Both are taken as outer widths,
        // so padding and margin come off: 200 with 10 of extras wraps at 190.
        wrap = m_layoutParam.width.isSpecified() ? m_layoutParam.width.toPixelSize(m_nScale) : wid;
        wrap = wrap > extraW ? wrap - extraW : -1;  // no width known: lines break at line feeds only
    }
    const std::unique_ptr<SEditTextLayout> layout = MakeLayout(wrap);
    return SizeAroundContent(layout != nullptr ? layout->GetExtent() : CSize(0, lineHeight));
}

// Gives a line's top-left with scrolling applied. Painting, hit testing and caret placement all
// use it, which keeps them in step; a change to alignment or scrolling belongs here.
CPoint SRichEdit::LineOrigin(const SEditTextLayout& layout, int line) const {
    const CRect rc = GetClientRect();
    const int width = line >= 0 && line < layout.GetLineCount() ? layout.GetLines()[static_cast<size_t>(line)].width : 0;
    const UINT format = GetTextFormat();
    int x = rc.left;
    if ((format & DT_CENTER) != 0) x = rc.left + (rc.Width() - width) / 2;
    if ((format & DT_RIGHT) != 0) x = rc.right - width;
    // A single line wider than the edit starts left and scrolls with the caret.
    if (!m_bMultiLines && width >= rc.Width()) x = rc.left - m_scrollX;
    int y = rc.top + line * layout.GetLineHeight() - m_scrollY;
    // A single line is centred vertically and ignores m_scrollY: a line of 20 in a height of 30
    // starts 5 below the top.
    if (!m_bMultiLines) y = rc.top + (rc.Height() - layout.GetLineHeight()) / 2;
    return CPoint(x, y);
}

int SRichEdit::CharFromPos(const CPoint& pt) const {
    const SEditTextLayout& layout = CurrentLayout();
    // The line must be known before x can be read, because centred or right-aligned lines each
    // have their own left edge.
    const int line = layout.LineFromY(pt.y - LineOrigin(layout, 0).y);
    return layout.OffsetFromX(line, pt.x - LineOrigin(layout, line).x);
}

// The reverse of CharFromPos: the top-left of the caret for an offset, which may lie outside the
// client area when scrolled away.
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
    // Compares what the model holds now, not the arguments, so a request that ends at the same
    // selection neither scrolls nor repaints.
    if (m_model.GetAnchor() == oldAnchor && m_model.GetCaret() == oldCaret) return;
    ScrollToCaret();
    Invalidate();
    RestartCaretBlink();
}

void SRichEdit::ScrollToCaret() {
    if (Measurer() == nullptr) return;
    const SEditTextLayout& layout = CurrentLayout();
    const CRect rc = GetClientRect();
    if (m_bMultiLines) {
        // Lines below the edit's bottom scroll up when the caret goes there, and back.
        const int lineHeight = layout.GetLineHeight();
        const int top = layout.LineOfOffset(m_model.GetCaret()) * lineHeight;
        if (top + lineHeight - m_scrollY > rc.Height()) m_scrollY = top + lineHeight - rc.Height();
        if (top < m_scrollY) m_scrollY = top;
        // Pulls the view back after lines were removed, so no blank space stays below the last
        // line.
        m_scrollY = std::clamp(m_scrollY, 0, std::max(0, layout.GetExtent().cy - rc.Height()));
        return;
    }
    const int room = rc.Width();
    const int width = layout.GetLineCount() > 0 ? layout.GetLines()[0].width : 0;
    // Strictly less, because the caret needs a pixel of its own: text exactly as wide as the room
    // may still scroll by one.
    if (width < room) {
        m_scrollX = 0;
        return;
    }
    // The caret's column stays inside: a pixel for it after the last character.
    const int caretX = layout.XOfOffset(0, m_model.GetCaret());
    if (caretX - m_scrollX > room - 1) m_scrollX = caretX - room + 1;
    if (caretX < m_scrollX) m_scrollX = caretX;
    // The limit includes the caret's pixel: width 150 in a room of 100 scrolls at most 51, which
    // is also what a caret at the end asks for.
    m_scrollX = std::clamp(m_scrollX, 0, width - room + 1);
}

void SRichEdit::SetSel(int anchor, int caret) { ChangeSelection(anchor, caret); }

void SRichEdit::SelectAll() { ChangeSelection(0, m_model.GetLength()); }

BOOL SRichEdit::Copy() {
    // Without a selection the clipboard keeps its content, and the FALSE result stops Cut from
    // going on.
    if (!m_model.HasSelection()) return FALSE;
    return SClipboard::Get().SetText(GetSelText()) ? TRUE : FALSE;
}

// --- mouse ---

void SRichEdit::NoteMouseKeys(UINT nFlags) {
    // Takes the modifiers from the mouse message, so a Ctrl or Shift pressed before the edit had
    // focus is known when the next key arrives.
    m_bCtrl = (nFlags & MK_CONTROL) != 0;
    m_bShift = (nFlags & MK_SHIFT) != 0;
}

void SRichEdit::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    // Tested before anything else, so that using a scroll bar neither moves the caret nor starts a
    // text drag.
    if (HitScrollBar(pt, nullptr) != kPartNone) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    NoteMouseKeys(nFlags);
    const int at = CharFromPos(pt);
    if ((nFlags & MK_SHIFT) != 0) {
        // Shift extends from the existing anchor; a plain click sets both ends to the clicked
        // offset.
        ChangeSelection(m_model.GetAnchor(), at);
    } else {
        ChangeSelection(at, at);
    }
    // With the capture held, moves keep arriving outside the edit, so a drag can go on past its
    // border.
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
    // A word lookup needs the index of a character, so CharFromX is used instead of the caret
    // offset that CharFromPos returns.
    const int index = layout.CharFromX(line, pt.x - LineOrigin(layout, line).x);
    if (index < 0) return;  // an empty line has no word
    const std::pair<int, int> word = m_model.WordAt(index);
    ChangeSelection(word.first, word.second);
}

void SRichEdit::OnCaptureChanged() {
    // Capture can go elsewhere without a button-up; clearing the flag keeps later moves from
    // extending the selection.
    m_bDragging = false;
    SPanel::OnCaptureChanged();
}

// --- editing ---

void SRichEdit::OnTextEdited() {
    // Written straight into the strings: going through OnContentChanged would reload the model and
    // reset the scroll position on each keystroke.
    m_strRawText = m_strText = SStringW(m_model.GetText());
    // Must come before ScrollToCaret, which would otherwise measure with the layout of the old
    // text.
    m_layoutCache.reset();
    ScrollToCaret();
    // With both sizes specified and no autosize, the text cannot change the edit's size, so the
    // relayout is spared.
    if (m_bAutoSize || !m_layoutParam.width.isSpecified() || !m_layoutParam.height.isSpecified()) RequestRelayout();
    Invalidate();
    RestartCaretBlink();
    // Fired last, so a handler reading the edit finds text, layout and scroll position already
    // updated.
    EventRENotify evt(this);
    evt.iNotify = EN_CHANGE;
    FireEvent(evt);
}

// Applies no read-only, digit or length rule; Cut, Paste and the key and character handlers check
// what concerns them before calling. Program code can therefore change a read-only edit through
// it.
void SRichEdit::ReplaceSel(const SStringW& text) {
    const std::wstring put = m_bMultiLines ? text.str() : FirstLine(text.str());
    const int oldCaret = m_model.GetCaret();
    // Caret and selection are noted before the replacement, since afterwards the model no longer
    // tells whether a selection was there.
    const bool hadSelection = m_model.HasSelection();
    if (m_model.ReplaceSelection(put)) {
        OnTextEdited();
        return;
    }
    // The same text again: only the selection collapsed.
    ScrollToCaret();
    if (hadSelection || m_model.GetCaret() != oldCaret) Invalidate();
    RestartCaretBlink();
}

BOOL SRichEdit::Cut() {
    // Copy runs first, so text is removed only once the clipboard has accepted it.
    if (m_bReadOnly || !Copy()) return FALSE;
    ReplaceSel(SStringW());
    return TRUE;
}

BOOL SRichEdit::Paste() {
    SStringW text;
    if (m_bReadOnly || !SClipboard::Get().GetText(&text) || text.IsEmpty()) return FALSE;
    // Cut to the first line before the rules apply: in a single-line number edit, "12", a line
    // break and "ab" paste as "12".
    const std::wstring put = UserInsertable(m_bMultiLines ? text.str() : FirstLine(text.str()));
    // A refused paste has to stop here, as ReplaceSel with an empty string would delete the
    // selection.
    if (put.empty()) return FALSE;
    ReplaceSel(SStringW(put));
    return TRUE;
}

std::wstring SRichEdit::UserInsertable(const std::wstring& text) const {
    // A number edit refuses the whole paste when it holds anything but digits, as a user would
    // not expect "12a4" to arrive as "124".
    if (m_bNumber && text.find_first_not_of(L"0123456789") != std::wstring::npos) return std::wstring();
    if (m_nMaxBuf <= 0) return text;
    // Selected text is about to go, so it does not count: with a limit of 10, length 8 and 3
    // selected, 5 are kept and a paste of 7 is cut to its first 5.
    const int kept = m_model.GetLength() - (m_model.GetSelEnd() - m_model.GetSelStart());
    const int room = std::max(0, m_nMaxBuf - kept);
    return text.substr(0, static_cast<size_t>(room));
}

void SRichEdit::MoveCaret(int caret) {
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends move
    // and the selection collapses.
    ChangeSelection(m_bShift ? m_model.GetAnchor() : caret, caret);
    RestartCaretBlink();  // also when it stayed: a key press shows the caret
}

// Finds the offset at the caret's x on a line above or below. Window x is used rather than a
// column, so movement stays vertical when lines start at different places. It is taken from the
// present caret each time; no earlier column is remembered.
int SRichEdit::OffsetOnLine(int lines) const {
    const SEditTextLayout& layout = CurrentLayout();
    const int caret = m_model.GetCaret();
    const int line = layout.LineOfOffset(caret);
    const int target = line + lines;
    // Up from the first line goes to the start of the text, and down from the last goes to its
    // end.
    if (target < 0) return 0;
    if (target >= layout.GetLineCount()) return m_model.GetLength();
    const int x = LineOrigin(layout, line).x + layout.XOfOffset(line, caret);
    return layout.OffsetFromX(target, x - LineOrigin(layout, target).x);
}

// True means the key is used up, even when nothing changed; false lets OnKeyDown hand it to the
// panel. The caller has already ruled out a read-only edit and a missing measurer.
bool SRichEdit::OnEditKey(UINT nChar) {
    const SEditTextModel& m = m_model;
    const bool selected = m.HasSelection();
    switch (nChar) {
    case VK_LEFT:
        // A selection collapses to its start first, as it does in every edit.
        MoveCaret(selected && !m_bShift ? m.GetSelStart() : m.PrevBoundary(m.GetCaret()));
        return true;
    case VK_RIGHT:
        MoveCaret(selected && !m_bShift ? m.GetSelEnd() : m.NextBoundary(m.GetCaret()));
        return true;
    case VK_HOME:
    case VK_END: {
        const SEditTextLayout& layout = CurrentLayout();
        // This is a line as shown, so in wrapped text Home and End stay within the wrapped row.
        const SEditTextLayout::Line& line = layout.GetLines()[static_cast<size_t>(layout.LineOfOffset(m.GetCaret()))];
        if (m_bCtrl) {
            MoveCaret(nChar == VK_HOME ? 0 : m.GetLength());
        } else {
            MoveCaret(nChar == VK_HOME ? line.start : line.end);
        }
        return true;
    }
    case VK_UP:
    case VK_DOWN:
        if (!m_bMultiLines) return false;
        MoveCaret(OffsetOnLine(nChar == VK_UP ? -1 : 1));
        return true;
    case VK_BACK:
    case VK_DELETE:
        if (!selected) {
            const int caret = m.GetCaret();
            const int other = nChar == VK_BACK ? m.PrevBoundary(caret) : m.NextBoundary(caret);
            if (other == caret) return true;  // nothing before or after: no change
            // With nothing selected, the neighbour is selected and then removed like any
            // selection. The model is set directly, as ChangeSelection would scroll and repaint
            // for a state that is gone at once.
            m_model.SetSelection(other, caret);
        }
        ReplaceSel(SStringW());
        return true;
    case VK_RETURN:
        if (!m_bMultiLines) return false;
        ReplaceSel(SStringW(L"\n"));
        return true;
    default:
        break;
    }
    if (!m_bCtrl) return false;
    // Ctrl+X and Ctrl+V count as handled even when Cut or Paste refuses, so they do not reach the
    // panel.
    if (nChar == 'X') {
        Cut();
        return true;
    }
    if (nChar == 'V') {
        Paste();
        return true;
    }
    return false;
}

// Turns the caret on and starts its period again, so it stays visible while moving. As it also
// reports the caret's place, call it after the selection and scroll position are final.
void SRichEdit::RestartCaretBlink() {
    if (!IsCaretWanted()) return;
    m_bCaretOn = true;
    SetTimer(kCaretTimer, kCaretBlinkMs);
    UpdateImeState(true);
    Invalidate();
}

void SRichEdit::UpdateImeState(bool on) {
    auto* host = dynamic_cast<SHostWnd*>(GetContainer());
    if (host == nullptr) return;
    CRect caret;
    // When switched off, or without a measurer, the host gets an empty rectangle.
    if (on && Measurer() != nullptr) {
        const CPoint pt = PosFromChar(m_model.GetCaret());
        caret = CRect(pt.x, pt.y, pt.x + 1, pt.y + CurrentLayout().GetLineHeight());
    }
    host->SetImeState(m_swnd, on ? TRUE : FALSE, caret);
}

void SRichEdit::OnTimer(char id) {
    if (id != kCaretTimer) {
        SPanel::OnTimer(id);
        return;
    }
    // The timer ends itself once the caret is no longer wanted, whatever the cause.
    if (!IsCaretWanted()) {
        KillTimer(kCaretTimer);
        return;
    }
    m_bCaretOn = !m_bCaretOn;
    Invalidate();
}

BOOL SRichEdit::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // `lParam` points to the text being composed; null, or an edit that wants no caret, clears it.
    // It is kept apart from m_model, so composing changes no text and fires no EN_CHANGE.
    if (msg == UM_IMEPREEDIT) {
        lResult = 0;
        const auto* text = reinterpret_cast<const SStringW*>(lParam);
        std::wstring preedit = text != nullptr && IsCaretWanted() ? text->str() : std::wstring();
        if (!m_bMultiLines) preedit = FirstLine(preedit);
        if (preedit != m_preedit) {
            m_preedit = preedit;
            Invalidate();
        }
        return TRUE;
    }
    if (msg == EM_GETEVENTMASK) {
        lResult = static_cast<LRESULT>(m_dwEventMask);
        return TRUE;
    }
    if (msg == EM_SETEVENTMASK) {
        // The old mask must go into the result before the new one overwrites it.
        lResult = static_cast<LRESULT>(m_dwEventMask);
        m_dwEventMask = static_cast<DWORD>(lParam);
        return TRUE;
    }
    return SPanel::ProcessSwndMessage(msg, wParam, lParam, lResult);
}

// --- keyboard ---

void SRichEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // OnEditKey and OnChar read these flags rather than the keyboard, so they must be kept current
    // here and in OnKeyUp.
    if (nChar == VK_CONTROL || nChar == VK_SHIFT) {
        (nChar == VK_CONTROL ? m_bCtrl : m_bShift) = true;
        return;
    }
    // Select all and copy come before the read-only test, so they also work in a read-only edit.
    if (m_bCtrl && nChar == 'A') {
        SelectAll();
        return;
    }
    if (m_bCtrl && nChar == 'C') {
        Copy();
        return;
    }
    // The keys move by the lines shown, which need the measurer.
    if (!m_bReadOnly && Measurer() != nullptr && OnEditKey(nChar)) return;
    SPanel::OnKeyDown(nChar, nRepCnt, nFlags);
}

void SRichEdit::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_CONTROL) m_bCtrl = false;
    if (nChar == VK_SHIFT) m_bShift = false;
    SPanel::OnKeyUp(nChar, nRepCnt, nFlags);
}

void SRichEdit::OnChar(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/) {
    // A read-only edit takes characters and changes nothing. Control characters (Backspace,
    // Return, Ctrl+letter) are the key handler's.
    if (m_bReadOnly || m_bCtrl || nChar < 0x20 || nChar == 0x7F) return;
    const std::wstring put = UserInsertable(std::wstring(1, static_cast<wchar_t>(nChar)));
    // Empty means the character was refused; passing it on would delete the selection.
    if (!put.empty()) ReplaceSel(SStringW(put));
}

void SRichEdit::OnSetFocus(SWND wndOld) {
    SPanel::OnSetFocus(wndOld);
    RestartCaretBlink();
}

void SRichEdit::OnKillFocus(SWND wndFocus) {
    // The key-up may go to another window once focus is gone. A Ctrl flag left set would make
    // OnChar ignore typing later.
    m_bCtrl = false;
    m_bShift = false;
    m_bCaretOn = false;
    // Text still being composed is dropped, not inserted.
    m_preedit.clear();
    KillTimer(kCaretTimer);
    UpdateImeState(false);
    SPanel::OnKillFocus(wndFocus);
    EventRENotify evt(this);
    evt.iNotify = EN_KILLFOCUS;
    FireEvent(evt);
}

// --- painting ---

void SRichEdit::DrawSelection(SRenderTarget& rt, const SEditTextLayout& layout, int line, const CPoint& origin) const {
    const SEditTextLayout::Line& l = layout.GetLines()[static_cast<size_t>(line)];
    // The selection is cut down to this line: 3 to 12 on a line from 5 to 9 paints 5 to 9.
    const int first = std::max(m_model.GetSelStart(), l.start);
    const int last = std::min(m_model.GetSelEnd(), l.end);
    // A selection running on past the line's end also takes the break: a space's width more.
    const bool runsOn = m_model.GetSelEnd() > l.end && m_model.GetSelStart() <= l.end && line + 1 < layout.GetLineCount();
    // An empty line inside a selection has first equal to last, yet still shows the strip for its
    // break.
    if (first >= last && !runsOn) return;
    int right = origin.x + layout.XOfOffset(line, std::max(first, last));
    if (runsOn) right += Measurer()->MeasureLine(SStringW(L" "), GetFontPx()).cx;
    const int left = origin.x + layout.XOfOffset(line, std::min(first, l.end));
    rt.FillRect(CRect(left, origin.y, right, origin.y + layout.GetLineHeight()), kSelectionColor);
}

void SRichEdit::DrawCaretAndPreedit(SRenderTarget& rt) {
    if (!IsCaretWanted() || Measurer() == nullptr) return;
    const int lineHeight = CurrentLayout().GetLineHeight();
    CPoint at = PosFromChar(m_model.GetCaret());
    const COLORREF color = GetTextColor();
    if (!m_preedit.empty()) {
        // Over what follows the caret, underlined, until the input method commits it.
        const SStringW text(m_preedit);
        const int width = Measurer()->MeasureLine(text, GetFontPx()).cx;
        CRect box(at.x, at.y, at.x + width, at.y + lineHeight);
        rt.FillRect(box, kPreeditColor);
        rt.DrawText(text, &box, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX, GetFontPx(), color);
        rt.FillRect(CRect(box.left, box.bottom - 1, box.right, box.bottom), color);
        // Moves the caret bar behind the composed text. That text shows in both blink phases; only
        // the bar blinks.
        at.x = box.right;
    }
    if (m_bCaretOn) rt.FillRect(CRect(at.x, at.y, at.x + 1, at.y + lineHeight), color);
}

void SRichEdit::OnDrawContent(SRenderTarget& rt) {
    // An edit's "skin" is its frame: the whole edit, behind the text.
    if (SSkinObjBase* skin = GetSkin()) {
        skin->DrawByState(rt, GetWindowRect(), IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState);
    }
    const CRect rc = GetClientRect();
    // Taken before the measurer is needed, so OnDrawEmpty runs even without one.
    if (m_model.GetLength() == 0) {
        OnDrawEmpty(rt, rc);
        rt.PushClipRect(rc);
        DrawCaretAndPreedit(rt);
        rt.PopClip();
        return;
    }
    if (Measurer() == nullptr) return;
    const SEditTextLayout& layout = CurrentLayout();
    // Losing focus hides the highlight, but the model keeps the selection and it shows again on
    // return.
    const bool showSelection = m_model.HasSelection() && IsFocused();
    const COLORREF color = GetTextColor();
    rt.PushClipRect(rc);
    for (int i = 0; i < layout.GetLineCount(); ++i) {
        const CPoint origin = LineOrigin(layout, i);
        // Lines run downwards, so the first one below the client area ends the loop, while those
        // above it are skipped.
        if (origin.y >= rc.bottom) break;
        if (origin.y + layout.GetLineHeight() <= rc.top) continue;
        if (showSelection) DrawSelection(rt, layout, i, origin);
        const SEditTextLayout::Line& l = layout.GetLines()[static_cast<size_t>(i)];
        // Tested after DrawSelection, so an empty line can still show its highlight.
        if (l.end == l.start) continue;
        // DrawText clips to its rectangle, so this one is at least as wide as the line; the pushed
        // clip does the cutting at the edit's border.
        CRect rcLine(origin.x, origin.y, std::max<int>(origin.x + l.width, rc.right), origin.y + layout.GetLineHeight());
        rt.DrawText(SStringW(layout.GetLineText(i)), &rcLine, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX,
                    GetFontPx(), color);
    }
    // Drawn after the lines, so the composed text covers what follows the caret.
    DrawCaretAndPreedit(rt);
    rt.PopClip();
}

}  // namespace SOUI
