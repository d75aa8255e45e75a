#pragma once
// A picture ("img"): shows one frame ("iconIndex") of its skin; sized to the skin when -1.

#include "SWindow.h"

namespace SOUI {

class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL SetSkin(const SStringW& skinName, int iFrame = 0);
    BOOL SetIcon(int iFrame);
    int GetIcon() const { return m_iFrame; }

protected:
    void OnDrawContent(SRenderTarget& rt) override;

private:
    int m_iFrame = 0;
};

}  // namespace SOUI
