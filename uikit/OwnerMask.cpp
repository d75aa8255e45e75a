#include "OwnerMask.h"

namespace SOUI {

CRect GetOwnerMaskRect(HWND owner, MaskGeometry* geometry) {
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(owner, GWL_EXSTYLE));
    BYTE keepOwnerRect = 0;
    *geometry = MaskGeometry();
    SendMessageW(owner, kMsgMaskGeometry, reinterpret_cast<WPARAM>(&keepOwnerRect),
                 reinterpret_cast<LPARAM>(geometry));
    CRect rc;
    GetWindowRect(owner, &rc);
    if (geometry->useMargins) {
        rc.InflateRect(geometry->leftMargin, geometry->topMargin, geometry->rightMargin, geometry->bottomMargin);
        return rc;
    }
    if ((exStyle & WS_EX_LAYERED) == 0 && keepOwnerRect == 0) rc.InflateRect(kMaskShadowMargin, kMaskShadowMargin);
    return rc;
}

std::shared_ptr<SDlgBaseWnd> CreateOwnerMask(HWND owner) {
    MaskGeometry geometry;
    const CRect rc = GetOwnerMaskRect(owner, &geometry);
    auto mask = std::make_shared<SDlgBaseWnd>(kMaskLayout);
    // Never the active window: the keys belong to the dialog on it.
    if (mask->Create(owner, WS_POPUP, WS_EX_NOACTIVATE, rc.left, rc.top, rc.Width(), rc.Height()) == nullptr) {
        return nullptr;
    }
    if (geometry.roundX == -1 && geometry.roundY == -1) return mask;
    if (SWindow* bg = mask->FindChildByName(L"bg_mask")) {
        SStringW round;
        round.Format(L"%d,%d", geometry.roundX, geometry.roundY);
        bg->SetAttribute(L"round", round, FALSE);
    }
    return mask;
}

void FollowOwner(SDlgBaseWnd& mask, HWND owner) {
    if (!IsWindow(owner) || !mask.IsWindow()) return;
    MaskGeometry geometry;
    const CRect want = GetOwnerMaskRect(owner, &geometry);
    CRect have;
    mask.GetWindowRect(&have);
    if (want == have) return;
    mask.SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOZORDER);
}

}  // namespace SOUI
