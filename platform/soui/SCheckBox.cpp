/*
 * Makes a box that toggles on a click or the space bar, both through OnClick, and leaves the
 * drawing of mark and text to the base class.
 */
#include "SCheckBox.h"

#include "SRenderTarget.h"

namespace SOUI {

SCheckBox::SCheckBox() { m_bFocusable = true; }

HRESULT SCheckBox::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    return SWindow::SetAttribute(name, value, bLoading);
}

void SCheckBox::OnClick() {
    // The state changes before the command fires, so a handler reads the new value.
    SetCheck(IsChecked() ? FALSE : TRUE);
    FireCommand();
}

void SCheckBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar != VK_SPACE) {
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    OnClick();
}


void SCheckBox::OnDrawContent(SRenderTarget& rt) {
    PaintMarkAndText(rt, false);
}

}  // namespace SOUI
