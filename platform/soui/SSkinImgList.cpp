#include "SSkinImgList.h"

#include "SAttrNames.h"
#include "SWindow.h"

namespace SOUI {

HRESULT SSkinImgList::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"vertical") {
        m_bVertical = SWindow::ParseBool(value);
        return S_OK;
    }
    if (name == L"tile") {
        m_bTile = SWindow::ParseBool(value);
        return S_OK;
    }
    return SSkinObjBase::SetAttribute(nameIn, value, bLoading);
}

}  // namespace SOUI
