/*
 * Keeps one radio checked per group by walking the parent's children at the moment of checking, so
 * no group list has to be maintained.
 */
#include "SRadioBox.h"

#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

SRadioBox::SRadioBox() { m_bFocusable = true; }

HRESULT SRadioBox::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"group") {
        m_group = value;
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

void SRadioBox::SetCheck(BOOL bCheck) {
    if (bCheck && m_pParent != nullptr) {
        // GetChild is indexed from 1 here, hence the inclusive upper bound.
        for (int i = 1; i <= m_pParent->GetChildrenCount(); ++i) {
            auto* other = sobj_cast<SRadioBox>(m_pParent->GetChild(i));
            if (other == nullptr || other == this || other->m_group != m_group) continue;
            if (other->IsChecked()) other->SWindow::SetCheck(FALSE);
        }
    }
    SWindow::SetCheck(bCheck);
}

void SRadioBox::OnClick() {
    // A click never unchecks, yet the command fires even on a checked radio.
    if (!IsChecked()) SetCheck(TRUE);
    FireCommand();
}


void SRadioBox::OnDrawContent(SRenderTarget& rt) {
    PaintMarkAndText(rt, true);
}

}  // namespace SOUI
