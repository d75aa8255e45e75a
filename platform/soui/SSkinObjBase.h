#pragma once
// Base of skins: a named picture source with states (frames), one version per scale. Only
// the geometry and metadata are kept now; the pictures are decoded when painting comes.

#include "CRect.h"
#include "SObject.h"

namespace SOUI {

class SSkinObjBase : public SObject {
    SOUI_CLASS_NAME_EX(SSkinObjBase, SObject, L"skinbase", kObjSkin)
public:
    // "name", "src", "states", "scale", "alpha"; S_FALSE for others.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    SStringW GetName() const override { return m_name; }
    SStringW GetSrc() const { return m_src; }
    int GetStates() const { return m_states; }
    int GetScale() const { return m_scale; }
    BYTE GetAlpha() const { return m_alpha; }
    // The frame a window state shows: normal 0, hover 1, pushdown 2, disabled 3, clamped to the
    // frames there are; checked windows use the second half of eight-frame skins.
    int StateToIndex(DWORD dwState) const;

protected:
    SStringW m_name;
    SStringW m_src;
    int m_states = 1;
    int m_scale = 100;
    BYTE m_alpha = 0xFF;
};

}  // namespace SOUI
