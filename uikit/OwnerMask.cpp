/*
 * Places a modal dialog's mask over its owner. Creating and following take the same path: ask the
 * owner for its geometry, derive the wanted rectangle, cut it to the screen, and turn what was cut
 * off into a smaller root padding. The corner radii are applied at creation only.
 */
#include "OwnerMask.h"

#include <algorithm>
#include <vector>

#include "Screen.h"

namespace SOUI {

namespace {

// The screen: the box around every monitor.
CRect ScreenBounds() {
    const std::vector<win32::MonitorDesc> monitors = win32::GetScreen()->GetMonitors();
    // Without monitors the box is empty, the intersection in VisibleMaskRect fails, and the mask
    // rectangle is used uncut.
    if (monitors.empty()) return CRect();
    CRect bounds(monitors.front().rect);
    for (const win32::MonitorDesc& m : monitors) {
        bounds.SetRect(std::min(bounds.left, m.rect.left), std::min(bounds.top, m.rect.top),
                       std::max(bounds.right, m.rect.right), std::max(bounds.bottom, m.rect.bottom));
    }
    return bounds;
}

// The background's inset on each side: the layout's shadow margin, less what was cut off there,
// so that it still meets the screen's edge where the owner's body goes past it.
SStringW PaddingFor(const CRect& wanted, const CRect& placed) {
    // With the margin of 7, a side cut by 3 keeps an inset of 4; a side cut by 10 gets 0, never a
    // negative padding.
    const auto inset = [](int cut) { return std::max(0, kMaskShadowMargin - cut); };
    SStringW padding;
    padding.Format(L"%d,%d,%d,%d", inset(placed.left - wanted.left), inset(placed.top - wanted.top),
                   inset(wanted.right - placed.right), inset(wanted.bottom - placed.bottom));
    return padding;
}

}  // namespace

CRect VisibleMaskRect(const CRect& maskRect) {
    CRect visible;
    if (!visible.IntersectRect(maskRect, ScreenBounds())) return maskRect;
    return visible;
}

CRect GetOwnerMaskRect(HWND owner, MaskGeometry* geometry) {
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(owner, GWL_EXSTYLE));
    BYTE keepOwnerRect = 0;
    *geometry = MaskGeometry();
    // The call returns only after the owner has answered; an owner that ignores the message leaves
    // the defaults set above.
    SendMessageW(owner, kMsgMaskGeometry, reinterpret_cast<WPARAM>(&keepOwnerRect),
                 reinterpret_cast<LPARAM>(geometry));
    CRect rc;
    GetWindowRect(owner, &rc);
    // Requested margins replace the standard growth altogether: neither the layered style nor the
    // keep byte counts then.
    if (geometry->useMargins) {
        rc.InflateRect(geometry->leftMargin, geometry->topMargin, geometry->rightMargin, geometry->bottomMargin);
        return rc;
    }
    if ((exStyle & WS_EX_LAYERED) == 0 && keepOwnerRect == 0) rc.InflateRect(kMaskShadowMargin, kMaskShadowMargin);
    return rc;
}

std::shared_ptr<SDlgBaseWnd> CreateOwnerMask(HWND owner) {
    MaskGeometry geometry;
    const CRect wanted = GetOwnerMaskRect(owner, &geometry);
    const CRect rc = VisibleMaskRect(wanted);
    auto mask = std::make_shared<SDlgBaseWnd>(kMaskLayout);
    // Never the active window: the keys belong to the dialog on it.
    if (mask->Create(owner, WS_POPUP, WS_EX_NOACTIVATE, rc.left, rc.top, rc.Width(), rc.Height()) == nullptr) {
        return nullptr;
    }
    if (rc != wanted) mask->GetRoot()->SetAttribute(L"padding", PaddingFor(wanted, rc), FALSE);
    // Only both radii at -1 keep the layout's; a single -1 is written out like any other value.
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
    const CRect wanted = GetOwnerMaskRect(owner, &geometry);
    const CRect want = VisibleMaskRect(wanted);
    CRect have;
    mask.GetWindowRect(&have);
    if (want == have) return;
    // Written even when nothing is cut now, because a mask that was cut before needs its full
    // inset of 7 back.
    mask.GetRoot()->SetAttribute(L"padding", PaddingFor(wanted, want), FALSE);
    mask.SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOZORDER);
}

}  // namespace SOUI
