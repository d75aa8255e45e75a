/*
 * Handles a push button's key, click and painting. A mouse click, the space bar and the
 * accelerator share OnClick. Painting takes a skin if there is one, else the accent face when
 * HasDrawnFace allows it, and then puts the text on top. The accelerator is registered with the
 * host window under the stored key, so key and registration have to change together.
 */
#include "SButton.h"

#include "SAttrNames.h"
#include "SHostWnd.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

SButton::SButton() { m_bFocusable = true; }

SButton::~SButton() {
    if (!m_bAccelRegistered) return;
    if (auto* host = dynamic_cast<SHostWnd*>(GetContainer())) host->UnregisterAccelerator(m_accel, this);
}

// The value is parsed first, so a bad one leaves the old key working. The old key is unregistered
// before m_accel is overwritten, because the host is told which key to remove. Without a host the
// key is just stored.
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
    // Space acts on the key going down, so a held key clicks again with each repeat message.
    if (nChar != VK_SPACE) {
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    OnClick();
}


CRect SButton::GetFaceRect() const {
    // The face fills the widget; the padding only keeps the text off its edges.
    CRect rc = m_rcWindow;
    rc.DeflateRect(GetMarginPx());
    // Margins wider than the widget would turn the rectangle inside out: width 10 with margins of
    // 6 gives left 6 and right 4, and right is raised to 6.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

bool SButton::HasDrawnFace() const {
    COLORREF cr = 0;
    // Only the presence of the background colour counts; its value is not used. A skin name that
    // finds no skin also rules out the drawn face.
    return GetSkin() == nullptr && GetSkinName().IsEmpty() && GetBkgndSkin() == nullptr && !IsClass(L"imgbtn") &&
           !GetColorAttr(L"colorbkgnd", &cr);
}

COLORREF SButton::GetFaceTextColor() const {
    // White on the accent face unless the layout chose a colour.
    COLORREF cr = 0;
    if (HasDrawnFace() && !GetColorAttr(L"colortext", &cr)) return RGBA(0xFF, 0xFF, 0xFF, 0xFF);
    return GetTextColor();
}

void SButton::OnDrawContent(SRenderTarget& rt) {
    const CRect rcFace = GetFaceRect();
    // IsDisabled(TRUE) can hold without the bit in m_dwState, so the bit is added for the
    // painters.
    const DWORD state = IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState;
    if (SSkinObjBase* skin = GetSkin()) {
        skin->DrawByState(rt, rcFace, state);
    } else if (HasDrawnFace()) {
        PaintButtonFace(rt, rcFace, state, GetScale());
    }
    if (m_strText.IsEmpty()) return;
    CRect rcText = GetClientRect();
    rt.DrawText(m_strText, &rcText, GetTextFormat() | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS, GetFontPx(),
                GetFaceTextColor());
}

void SButton::OnDrawFocus(SRenderTarget& rt) {
    // Inside the face, in the text's colour, which the face is made to show.
    CRect rc = GetFaceRect();
    // Integer scaling rounds down: 3 becomes 4 at 150 percent.
    const int inset = 3 * GetScale() / 100;
    rc.DeflateRect(inset, inset, inset, inset);
    DrawFocusRect(rt, rc, GetFaceTextColor());
}

void SButton::PaintButtonFace(SRenderTarget& rt, const CRect& rc, DWORD state, int scale) {
    // The accent face for buttons without a skin; darker when pressed, lighter on hover.
    COLORREF face = kAccentColor;
    // The order sets the precedence: disabled beats pressed, and pressed beats hover, since a
    // pressed button is usually under the pointer too.
    if ((state & WndState_Disable) != 0) {
        face = RGBA(0xC8, 0xCC, 0xD2, 0xFF);
    } else if ((state & WndState_PushDown) != 0) {
        face = RGBA(0x10, 0x5F, 0xB5, 0xFF);
    } else if ((state & WndState_Hover) != 0) {
        face = RGBA(0x3A, 0x90, 0xEA, 0xFF);
    }
    rt.FillRoundRect(rc, 4 * scale / 100, face);
}

}  // namespace SOUI
