/*
 * Holds a string and two offsets into it, and keeps both offsets within the string through every
 * change. Edits act on the range between them, whichever comes first. The boundary and word
 * methods only compute offsets and leave the selection alone, so a caller passes their results to
 * SetSelection or ExtendTo.
 */
#include "SEditTextModel.h"

#include "SFixedTextMeasurer.h"

namespace SOUI {

namespace {

// Ideographic and full-width punctuation, which ends a run of wide characters.
bool IsWidePunct(wchar_t ch) {
    const auto c = static_cast<uint32_t>(ch);
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || (c >= 0x2010 && c <= 0x206F);
}

bool IsAsciiPunct(wchar_t ch) {
    // The underscore lies inside the third range and is taken out, so "foo_bar" stays one word.
    return (ch >= L'!' && ch <= L'/') || (ch >= L':' && ch <= L'@') || (ch >= L'[' && ch <= L'`' && ch != L'_') ||
           (ch >= L'{' && ch <= L'~');
}

}  // namespace

void SEditTextModel::SetText(const std::wstring& text) {
    m_text = text;
    m_anchor = m_caret = 0;
}

void SEditTextModel::SetSelection(int anchor, int caret) {
    m_anchor = Clamp(anchor);
    m_caret = Clamp(caret);
}

std::wstring SEditTextModel::GetSelectedText() const {
    return m_text.substr(static_cast<size_t>(GetSelStart()), static_cast<size_t>(GetSelEnd() - GetSelStart()));
}

bool SEditTextModel::ReplaceSelection(const std::wstring& text) {
    const int start = GetSelStart();
    const int length = GetSelEnd() - start;
    // Compared before replacing, since the result tells whether the text changed. Putting "ab"
    // over a selected "ab" returns false, yet the caret still moves behind it.
    const bool same = m_text.compare(static_cast<size_t>(start), static_cast<size_t>(length), text) == 0;
    if (!same) m_text.replace(static_cast<size_t>(start), static_cast<size_t>(length), text);
    m_anchor = m_caret = start + static_cast<int>(text.size());
    return !same;
}

bool SEditTextModel::IsCrLfAt(int offset) const {
    return offset > 0 && offset < GetLength() && m_text[static_cast<size_t>(offset - 1)] == L'\r' &&
           m_text[static_cast<size_t>(offset)] == L'\n';
}

int SEditTextModel::PrevBoundary(int offset) const {
    // The outer clamp catches the -1 that offset 0 gives. In "a\r\nb", stepping back from 3 lands
    // on 2, between CR and LF, and so goes on to 1.
    const int at = Clamp(Clamp(offset) - 1);
    return IsCrLfAt(at) ? at - 1 : at;
}

int SEditTextModel::NextBoundary(int offset) const {
    const int at = Clamp(Clamp(offset) + 1);
    return IsCrLfAt(at) ? at + 1 : at;
}

// The order of tests matters: 0x3000 is also in the wide punctuation range, and much of that
// punctuation also counts as wide, so spaces come first and wide characters after punctuation.
SEditTextModel::CharKind SEditTextModel::KindOf(wchar_t ch) {
    if (ch == L'\r' || ch == L'\n') return CharKind::kLineBreak;
    if (ch == L' ' || ch == L'\t' || ch == 0x3000 || ch == 0xA0) return CharKind::kSpace;
    if (IsAsciiPunct(ch) || IsWidePunct(ch)) return CharKind::kPunct;
    if (SFixedTextMeasurer::IsWideChar(ch)) return CharKind::kWide;
    return CharKind::kWord;
}

std::pair<int, int> SEditTextModel::WordAt(int index) const {
    if (index < 0 || index >= GetLength()) return {Clamp(index), Clamp(index)};
    const CharKind kind = KindOf(m_text[static_cast<size_t>(index)]);
    // A line break is a word of its own ("\r\n" together).
    if (kind == CharKind::kLineBreak) {
        int first = index;
        int last = index + 1;
        // Either half of the pair may be the one asked for, so the range grows backwards from LF
        // or forwards from CR.
        if (m_text[static_cast<size_t>(index)] == L'\n' && index > 0 && m_text[static_cast<size_t>(index - 1)] == L'\r') {
            --first;
        } else if (m_text[static_cast<size_t>(index)] == L'\r' && last < GetLength() &&
                   m_text[static_cast<size_t>(last)] == L'\n') {
            ++last;
        }
        return {first, last};
    }
    // Grows both ways while the kind stays the same: in "ab, cd", index 1 gives [0, 2) and index
    // 2, the comma, gives [2, 3).
    int first = index;
    while (first > 0 && KindOf(m_text[static_cast<size_t>(first - 1)]) == kind) --first;
    int last = index + 1;
    while (last < GetLength() && KindOf(m_text[static_cast<size_t>(last)]) == kind) ++last;
    return {first, last};
}

}  // namespace SOUI
