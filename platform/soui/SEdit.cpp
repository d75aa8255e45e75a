/*
 * Adds a hint text to the rich edit, drawn through OnDrawEmpty while the edit lacks the focus. Its
 * text is stored as given and resolved at each draw, whereas its colour is resolved once, when the
 * attribute is set.
 */
#include "SEdit.h"

#include "SApplication.h"
#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SEdit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"cuetext") {
        m_strCueText = value;
        Invalidate();
        return S_OK;
    }
    if (name == L"cuecolor") {
        const SApplication* app = SApplication::getSingletonPtr();
        COLORREF color = 0;
        // A colour that cannot be resolved leaves the previous one in place.
        if (value.IsEmpty() || app == nullptr || !app->GetColor(value, &color)) return E_FAIL;
        m_cueColor = color;
        Invalidate();
        return S_OK;
    }
    return SRichEdit::SetAttribute(nameIn, value, bLoading);
}

SStringW SEdit::GetCueText() const {
    const SApplication* app = SApplication::getSingletonPtr();
    SStringW text = m_strCueText;
    // The prefix is 8 characters long, so "@string/hint" looks up "hint"; the result then goes
    // through tr like literal text.
    if (text.Find(L"@string/") == 0 && app != nullptr) app->GetUiDef().GetNamedString().Get(text.Mid(8), &text);
    return app != nullptr ? app->tr(text, GetTrCtx()) : text;
}

void SEdit::OnDrawEmpty(SRenderTarget& rt, const CRect& rcClient) {
    // Focus changes repaint the edit, so the hint goes and comes back with the focus.
    if (IsFocused()) return;
    const SStringW cue = GetCueText();
    if (cue.IsEmpty()) return;
    CRect rc = rcClient;
    rt.DrawText(cue, &rc, GetTextFormat() | DT_END_ELLIPSIS, GetFontPx(), GetCueColorToDraw());
}

}  // namespace SOUI
