#pragma once
// A check box ("check"): a click toggles the checked state, then fires the command event.

#include "SWindow.h"

namespace SOUI {

class SCheckBox : public SWindow {
    SOUI_CLASS_NAME(SCheckBox, SWindow, L"check")
public:
    SCheckBox();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    // The mark, the gap and the text side by side.
    CSize GetDesiredSize(int /*wid*/, int /*hei*/) override { return GetMarkAndTextDesiredSize(); }

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnDrawFocus(SRenderTarget& rt) override { DrawMarkFocus(rt); }
    BOOL WantsCommandOnClick() const override { return TRUE; }
    void OnClick() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

}  // namespace SOUI
