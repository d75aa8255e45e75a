#pragma once
// A radio button ("radio"): checking one unchecks the other radios of its group (its siblings
// with the same "group" name, or all radio siblings without one); a click checks it and fires
// the command event.

#include "SWindow.h"

namespace SOUI {

class SRadioBox : public SWindow {
    SOUI_CLASS_NAME(SRadioBox, SWindow, L"radio")
public:
    SRadioBox();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void SetCheck(BOOL bCheck) override;
    SStringW GetGroup() const { return m_group; }

    // The mark, the gap and the text side by side.
    CSize GetDesiredSize(int /*wid*/, int /*hei*/) override { return GetMarkAndTextDesiredSize(); }

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnDrawFocus(SRenderTarget& rt) override { DrawMarkFocus(rt); }
    BOOL WantsCommandOnClick() const override { return TRUE; }
    void OnClick() override;

private:
    SStringW m_group;
};

}  // namespace SOUI
