/*
 * Offers each attribute to the divider settings first and passes on to the base header what they
 * answer with S_FALSE; drawing and relayout then use those settings.
 */
#include "SFittingHeaderCtrl.h"

#include "SAttrNames.h"

namespace SOUI {

HRESULT SFittingHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    const HRESULT hr = m_dividers.SetAttribute(n, value);
    if (hr == S_FALSE) return SHeaderCtrl::SetAttribute(name, value, bLoading);
    // matchParent changes nothing drawn here; it is read at relayout.
    if (n != L"matchparent") Invalidate();
    return hr;
}

void SFittingHeaderCtrl::DrawItem(SRenderTarget& rt, const CRect& rc, const SHDITEM& item, DWORD state) {
    const CRect rest = m_dividers.Draw(rt, rc, FindSkin(m_dividers.strDividerSkin), item, GetItemCount(), state);
    DrawItemBkgnd(rt, rest, state);
    DrawItemLabel(rt, rc, item);
}

void SFittingHeaderCtrl::OnRelayout(const CRect& rcWnd) {
    SHeaderCtrl::OnRelayout(rcWnd);
    if (IsMatchParent()) FitColumnsToWidth();
}

}  // namespace SOUI
