#pragma once
// A picture ("img"): shows one frame ("iconIndex") of its skin; sized to the skin when -1.
// "tile" repeats the frame at its own size instead of stretching it.

#include "SWindow.h"

namespace SOUI {

class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL SetSkin(const SStringW& skinName, int iFrame = 0);
    BOOL SetIcon(int iFrame);
    int GetIcon() const { return m_iFrame; }
    bool IsTile() const { return m_bTile; }
    // The skin's size at the window's scale, plus padding; nothing without a skin.
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    void OnDrawContent(SRenderTarget& rt) override;

private:
    // Repeats the current frame over `rc`; false when the skin has no picture.
    bool DrawTiled(SRenderTarget& rt, const SSkinObjBase& skin, const CRect& rc) const;

    int m_iFrame = 0;
    bool m_bTile = false;
};

}  // namespace SOUI
