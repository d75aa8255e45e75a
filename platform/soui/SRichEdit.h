#pragma once
// The kit's edit ("richedit"): a text model with a selection, shown on lines that break at line
// feeds and, multi-line, wrap at the client width unless "wordWrap" is 0 (as a multi-line
// Windows edit without horizontal scrolling does). The mouse selects: a press places the
// selection, a drag extends it, Shift+press extends it, a double-click takes a word; Ctrl+A
// selects everything and Ctrl+C copies the selection to the clipboard. The selection shows
// while the edit has the focus. Typing is not there yet: characters change nothing.
// Owned by its parent window; UI thread only.
//
// Attributes: "readOnly", "multiLines", "wordWrap", "autoSize" (a -1 size takes the text's
// extent, wrapped to the width offered; otherwise one empty line); "align" places each line.
// The window text is the edit's content as given: it is not translated.

#include <memory>

#include "SEditTextLayout.h"
#include "SEditTextModel.h"
#include "SNamedColor.h"
#include "SPanel.h"

namespace SOUI {

class SRichEdit : public SPanel {
    SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit")
public:
    static constexpr COLORREF kSelectionColor = RGBA(0xB4, 0xD5, 0xFE, 0xFF);

    SRichEdit();
    ~SRichEdit() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsMultiLines() const { return m_bMultiLines; }
    // Multi-line and wrapping at the client width.
    bool IsWrapping() const { return m_bMultiLines && m_bWordWrap; }

    // --- selection (character offsets, clamped) ---
    const SEditTextModel& GetTextModel() const { return m_model; }
    void SetSel(int anchor, int caret);
    void SelectAll();
    SStringW GetSelText() const { return SStringW(m_model.GetSelectedText()); }
    // The selection to the clipboard; FALSE when nothing is selected or it was refused.
    BOOL Copy();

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
    void OnKillFocus(SWND wndFocus) override;

private:
    // The lines at the current client width, font and text (rebuilt when one changed).
    const SEditTextLayout& CurrentLayout() const;
    // The text's lines at `wrapWidth` (-1: no wrapping).
    std::unique_ptr<SEditTextLayout> MakeLayout(int wrapWidth) const;
    // Where a line starts on the host: its left edge by "align", its top.
    CPoint LineOrigin(const SEditTextLayout& layout, int line) const;
    void DrawSelection(SRenderTarget& rt, const SEditTextLayout& layout, int line, const CPoint& origin) const;
    void ChangeSelection(int anchor, int caret);
    // Modifier keys: the edit follows their presses while focused and the mouse keys' bits,
    // since key messages do not carry them.
    void NoteMouseKeys(UINT nFlags);

    SEditTextModel m_model;
    bool m_bReadOnly = false;
    bool m_bMultiLines = false;
    bool m_bWordWrap = true;
    bool m_bAutoSize = false;
    bool m_bDragging = false;
    bool m_bCtrl = false;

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
