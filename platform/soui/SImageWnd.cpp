#include "SImageWnd.h"

#include "SAttrNames.h"

namespace SOUI {

HRESULT SImageWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"iconindex") {
        int frame = 0;
        if (!ParseInt(value, &frame) || frame < 0) return E_FAIL;
        m_iFrame = frame;
        Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

BOOL SImageWnd::SetSkin(const SStringW& skinName, int iFrame) {
    m_strSkin = skinName;
    m_iFrame = iFrame < 0 ? 0 : iFrame;
    Invalidate();
    return TRUE;
}

BOOL SImageWnd::SetIcon(int iFrame) {
    if (iFrame < 0) return FALSE;
    m_iFrame = iFrame;
    Invalidate();
    return TRUE;
}

}  // namespace SOUI
