#pragma once
// What the program's two headers share: their "matchParent", "dividerSkin" and "dividerRight"
// attributes and the dividers drawn at the edges of a column.

#include "ParseDecOrHex.h"
#include "SHeaderCtrl.h"

namespace SOUI {

class SSkinObjBase;

struct HeaderDividers {
    int nMatchParent = 0;
    bool bDividerRight = false;
    SStringW strDividerSkin;

    // S_OK for one of the three attributes, S_FALSE when not one of them.
    HRESULT SetAttribute(const SStringW& lowerName, const SStringW& value);
    // Draws the dividers of a column and returns the rectangle left for the column itself.
    CRect Draw(SRenderTarget& rt, const CRect& rc, SSkinObjBase* skin, const SHDITEM& item, int count, DWORD state) const;
};

}  // namespace SOUI
