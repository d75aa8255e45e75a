#pragma once
// The kit's edit ("richedit"): a text model with a selection, shown on lines that break at line
// feeds and, multi-line, wrap at the client width unless "wordWrap" is 0 (as a multi-line
// Windows edit without horizontal scrolling does). The mouse selects: a press places the
// selection, a drag extends it, Shift+press extends it, a double-click takes a word; Ctrl+A
// selects everything and Ctrl+C copies the selection to the clipboard. The selection shows
// while the edit has the focus. A right press and release asks for a context menu ("on_conext_menu")
// but shows none.
//
// An edit that is not read-only takes typing while focused: a blinking caret, characters
// (WM_CHAR) in place of the selection, Backspace and Delete, the arrows, Home and End (Shift
// extends, Ctrl+Home/End go to the ends of the text), Return on multi-line edits, Ctrl+X and
// Ctrl+V through the clipboard. A single line wider than the edit, and lines below its
// bottom, scroll with the caret.
// Single-line edits keep pasted text up to its first line break.
// Text from the input method comes as WM_CHAR; what it is composing comes as UM_IMEPREEDIT and
// shows at the caret without being part of the text. Every change of the text by the user
// fires "on_richedit_notify" with EN_CHANGE once; SetWindowText fires nothing. Losing the focus
// fires it with EN_KILLFOCUS.
// Owned by its parent window; UI thread only.
//
// Attributes: "readOnly", "multiLines", "wordWrap", "autoSize" (a -1 size takes the text's
// extent, wrapped to the width offered; otherwise one empty line); "align" places each line;
// "skin" frames the whole edit behind its text; "number" takes typed and pasted digits only;
// "maxBuf" (characters, 0 none) limits what the user may type or paste: a paste is cut to fit,
// a character that does not fit is refused. Text the program sets is neither filtered nor
// limited.
// The window text is the edit's content as given: it is not translated.

#include <memory>

#include "SEditTextLayout.h"
#include "SEditTextModel.h"
#include "SNamedColor.h"
#include "SPanel.h"

namespace SOUI {

// The text of an edit changed (EventRENotify::iNotify).
constexpr DWORD EN_CHANGE = 0x0300;
// The edit lost the keyboard focus (EventRENotify::iNotify).
constexpr DWORD EN_KILLFOCUS = 0x0200;
// The notifications an edit is asked to send (wParam 0; lParam the new mask, the old one returned).
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr DWORD ENM_LINK = 0x04000000;

class SRichEdit : public SPanel {
    SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit")
public:
    static constexpr COLORREF kSelectionColor = RGBA(0xB4, 0xD5, 0xFE, 0xFF);
    static constexpr COLORREF kPreeditColor = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
    static constexpr char kCaretTimer = 122;
    static constexpr UINT kCaretBlinkMs = 530;

    SRichEdit();
    ~SRichEdit() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsMultiLines() const { return m_bMultiLines; }
    // Multi-line and wrapping at the client width.
    bool IsWrapping() const { return m_bMultiLines && m_bWordWrap; }
    bool IsNumberOnly() const { return m_bNumber; }
    int GetMaxBuf() const { return m_nMaxBuf; }
    // The ENM_ bits of EM_GETEVENTMASK and EM_SETEVENTMASK; the edit keeps them for its owner.
    DWORD GetEventMask() const { return m_dwEventMask; }

    // --- selection (character offsets, clamped) ---
    const SEditTextModel& GetTextModel() const { return m_model; }
    void SetSel(int anchor, int caret);
    void SelectAll();
    SStringW GetSelText() const { return SStringW(m_model.GetSelectedText()); }
    // The selection to the clipboard; FALSE when nothing is selected or it was refused.
    BOOL Copy();

    // --- editing (refused by a read-only edit, except ReplaceSel, which is the program's) ---
    // Puts `text` in place of the selection; EN_CHANGE when the text changed.
    void ReplaceSel(const SStringW& text);
    // The selection to the clipboard, then out of the text.
    BOOL Cut();
    // The clipboard's text in place of the selection; FALSE when there is none.
    BOOL Paste();
    // What the input method is composing (not part of the text); empty when nothing.
    SStringW GetPreeditText() const { return SStringW(m_preedit); }
    // The caret shows now (it blinks while an editable edit has the focus).
    bool IsCaretShown() const { return m_bCaretOn && IsCaretWanted(); }

    // --- geometry (host-client pixels) ---
    // The boundary nearest to `pt`.
    int CharFromPos(const CPoint& pt) const;
    // The left-top corner of the cell a caret at `offset` would stand in.
    CPoint PosFromChar(int offset) const;

    UINT OnGetDlgCode() const override;
    CSize GetDesiredSize(int wid, int hei) override;
    UINT GetTextFormat() const override;

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    // What shows while the text is empty; the base shows nothing.
    virtual void OnDrawEmpty(SRenderTarget& /*rt*/, const CRect& /*rcClient*/) {}
    void OnContentChanged() override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnLButtonDblClk(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnCaptureChanged() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(SWND wndOld) override;
    void OnKillFocus(SWND wndFocus) override;
    void OnTimer(char id) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    // --- editing ---
    bool IsCaretWanted() const { return !m_bReadOnly && IsFocused(); }
    // The model's text is the window text now: relayout, repaint, EN_CHANGE.
    void OnTextEdited();
    // What of `text` the user may put in place of the selection under "number" and "maxBuf".
    std::wstring UserInsertable(const std::wstring& text) const;
    // Keys of an editable edit; false when the key is not one of them.
    bool OnEditKey(UINT nChar);
    void MoveCaret(int caret);
    // The boundary a vertical move of `lines` lands on, keeping the caret's x.
    int OffsetOnLine(int lines) const;
    void RestartCaretBlink();
    // Tells the host where the caret is, for the input method's window.
    void UpdateImeState(bool on);
    void DrawCaretAndPreedit(SRenderTarget& rt);

    // The lines at the current client width, font and text (rebuilt when one changed).
    const SEditTextLayout& CurrentLayout() const;
    // The text's lines at `wrapWidth` (-1: no wrapping).
    std::unique_ptr<SEditTextLayout> MakeLayout(int wrapWidth) const;
    // Where a line starts on the host: its left edge by "align", its top.
    CPoint LineOrigin(const SEditTextLayout& layout, int line) const;
    void DrawSelection(SRenderTarget& rt, const SEditTextLayout& layout, int line, const CPoint& origin) const;
    void ChangeSelection(int anchor, int caret);
    // A single line wider than the edit, or lines below its bottom, scroll so that the caret
    // shows.
    void ScrollToCaret();
    // Modifier keys: the edit follows their presses while focused and the mouse keys' bits,
    // since key messages do not carry them.
    void NoteMouseKeys(UINT nFlags);

    SEditTextModel m_model;
    bool m_bReadOnly = false;
    bool m_bMultiLines = false;
    bool m_bWordWrap = true;
    bool m_bAutoSize = false;
    bool m_bNumber = false;
    int m_nMaxBuf = 0;
    bool m_bDragging = false;
    bool m_bCtrl = false;
    bool m_bShift = false;
    bool m_bCaretOn = false;
    DWORD m_dwEventMask = 0;
    std::wstring m_preedit;
    int m_scrollX = 0;  // pixels of a single line hidden at the left
    int m_scrollY = 0;  // pixels of multiple lines hidden above the top

    struct LayoutKey {
        int wrapWidth;
        int fontPx;
        const ITextMeasurer* measurer;
        bool operator==(const LayoutKey&) const = default;
    };
    mutable std::unique_ptr<SEditTextLayout> m_layoutCache;
    mutable LayoutKey m_layoutKey{};
};

}  // namespace SOUI
