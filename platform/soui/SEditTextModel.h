#pragma once
// The text of an edit and its selection, in character offsets: the anchor is where a selection
// started and stays, the caret is where it ends and moves. Offsets are clamped to the text.
// Also the word a double-click selects and the edits typing makes. Pure; owned by its edit, UI thread.

#include <algorithm>
#include <string>
#include <utility>

namespace SOUI {

class SEditTextModel {
public:
    // Kinds of characters a word is made of; a word is a run of one kind.
    enum class CharKind { kSpace, kLineBreak, kPunct, kWide, kWord };

    // New text; the selection collapses to the start, as a new window text does.
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }

    void SetSelection(int anchor, int caret);
    // Moves the caret and keeps the anchor (a drag or Shift+click).
    void ExtendTo(int caret) { SetSelection(m_anchor, caret); }
    void SelectAll() { SetSelection(0, GetLength()); }
    int GetAnchor() const { return m_anchor; }
    int GetCaret() const { return m_caret; }
    int GetSelStart() const { return std::min(m_anchor, m_caret); }
    int GetSelEnd() const { return std::max(m_anchor, m_caret); }
    bool HasSelection() const { return m_anchor != m_caret; }
    std::wstring GetSelectedText() const;
    // Puts `text` in place of the selection; the selection collapses after it. False when the
    // text stayed as it was.
    bool ReplaceSelection(const std::wstring& text);
    // The boundary one character before or after `offset` (clamped); a CR LF pair is one step.
    int PrevBoundary(int offset) const;
    int NextBoundary(int offset) const;

    // The run of characters of one kind holding the character at `index`, as [first, second);
    // an empty range at the clamped index outside the text.
    std::pair<int, int> WordAt(int index) const;
    static CharKind KindOf(wchar_t ch);

private:
    int Clamp(int offset) const { return std::max(0, std::min(offset, GetLength())); }
    // True when `offset` falls between a CR and its LF.
    bool IsCrLfAt(int offset) const;

    std::wstring m_text;
    int m_anchor = 0;
    int m_caret = 0;
};

}  // namespace SOUI
