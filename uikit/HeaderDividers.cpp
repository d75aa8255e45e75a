/*
 * Parses three header attributes and paints one-pixel column dividers, shrinking the column's
 * rectangle by each one drawn. The skin's name is only stored here; Draw takes the skin object
 * from its caller.
 */
#include "HeaderDividers.h"

#include "SAttrNames.h"
#include "SSkinObjBase.h"

namespace SOUI {

HRESULT HeaderDividers::SetAttribute(const SStringW& lowerName, const SStringW& value) {
    if (lowerName == L"matchparent") return ParseDecOrHex(value, &nMatchParent) ? S_OK : E_FAIL;
    if (lowerName == L"dividerskin") {
        strDividerSkin = value;
        return S_OK;
    }
    if (lowerName == L"dividerright") {
        bDividerRight = SWindow::ParseBool(value);
        return S_OK;
    }
    return S_FALSE;
}

// The column at position 0 gets no left divider. With count 3, iOrder 2, bDividerRight set and x
// from 100 to 200, dividers fill 100-101 and 199-200, and 101-199 is returned.
CRect HeaderDividers::Draw(SRenderTarget& rt, const CRect& rc, SSkinObjBase* skin, const SHDITEM& item, int count,
                           DWORD state) const {
    CRect rest = rc;
    if (skin == nullptr) return rest;
    if (item.iOrder > 0) {
        skin->DrawByState(rt, CRect(rest.left, rest.top, rest.left + 1, rest.bottom), state);
        ++rest.left;
    }
    if (item.iOrder == count - 1 && bDividerRight) {
        skin->DrawByState(rt, CRect(rest.right - 1, rest.top, rest.right, rest.bottom), state);
        --rest.right;
    }
    return rest;
}

}  // namespace SOUI
