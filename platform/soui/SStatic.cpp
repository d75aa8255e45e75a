#include "SStatic.h"

#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SStatic::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"multilines") {
        const bool multi = ParseBool(value);
        if (multi == m_bMultiLines) return S_OK;
        m_bMultiLines = multi;
        if (!bLoading) RequestRelayout();
        Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

UINT SStatic::GetTextFormat() const {
    const UINT format = SWindow::GetTextFormat();
    return m_bMultiLines ? (format & ~DT_SINGLELINE) | DT_WORDBREAK : format;
}

}  // namespace SOUI
