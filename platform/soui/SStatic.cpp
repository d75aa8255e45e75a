#include "SStatic.h"

#include "SAttrNames.h"

namespace SOUI {

HRESULT SStatic::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"multilines") {
        m_bMultiLines = ParseBool(value);
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

}  // namespace SOUI
