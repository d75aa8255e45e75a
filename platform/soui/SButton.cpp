#include "SButton.h"

#include "SAttrNames.h"
#include "SHostWnd.h"

namespace SOUI {

SButton::SButton() { m_bFocusable = true; }

SButton::~SButton() {
    if (!m_bAccelRegistered) return;
    if (auto* host = dynamic_cast<SHostWnd*>(GetContainer())) host->UnregisterAccelerator(m_accel, this);
}

HRESULT SButton::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"accel") return SWindow::SetAttribute(name, value, bLoading);
    SAccelerator accel;
    if (!SAccelerator::Parse(value, &accel)) return E_FAIL;
    auto* host = dynamic_cast<SHostWnd*>(GetContainer());
    if (host != nullptr && m_bAccelRegistered) host->UnregisterAccelerator(m_accel, this);
    m_accel = accel;
    m_bAccelRegistered = host != nullptr;
    if (host != nullptr) host->RegisterAccelerator(m_accel, this);
    return S_OK;
}

bool SButton::OnAcceleratorPressed(const SAccelerator& /*accel*/) {
    if (!IsVisible(TRUE) || IsDisabled(TRUE)) return false;
    OnClick();
    return true;
}

void SButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar != VK_SPACE) {
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    OnClick();
}

}  // namespace SOUI
