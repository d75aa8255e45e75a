#pragma once
// A picture cut into equal frames ("states") laid side by side, or stacked when "vertical".

#include "SSkinObjBase.h"

namespace SOUI {

class SSkinImgList : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    bool IsVertical() const { return m_bVertical; }
    bool IsTile() const { return m_bTile; }
    CSize GetSkinSize() const override { return FrameRect(0, m_bVertical).Size(); }
    void DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha = 0xFF) const override;

protected:
    bool m_bVertical = false;
    bool m_bTile = false;
};

}  // namespace SOUI
