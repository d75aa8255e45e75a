#pragma once
// The kit's plain edit ("edit"): a rich edit that shows a grey hint, "cueText", while it is
// empty and not focused. "cueColor" colours the hint (an empty value is refused).
// Owned by its parent window; UI thread only.

#include "SRichEdit.h"

namespace SOUI {

class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit")
public:
    static constexpr COLORREF kDefaultCueColor = RGBA(0xB8, 0xBF, 0xC8, 0xFF);

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // The hint as shown (translated with the host's context).
    SStringW GetCueText() const;
    COLORREF GetCueColor() const { return m_cueColor; }

protected:
    void OnDrawEmpty(SRenderTarget& rt, const CRect& rcClient) override;
    // The hint's colour for this paint; subclasses may fade it.
    virtual COLORREF GetCueColorToDraw() const { return m_cueColor; }

private:
    SStringW m_strCueText;
    COLORREF m_cueColor = kDefaultCueColor;
};

}  // namespace SOUI
