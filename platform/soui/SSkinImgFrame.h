#pragma once
// An image list whose frames stretch around fixed borders ("margin" l,t,r,b in pixels of the
// picture, or "margin-x"/"margin-y").

#include "SSkinImgList.h"

namespace SOUI {

class SSkinImgFrame : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CRect GetMargin() const { return m_rcMargin; }
    // Borders keep their size; the middle stretches (or tiles).
    void DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha = 0xFF) const override;

protected:
    CRect m_rcMargin;
};

}  // namespace SOUI
