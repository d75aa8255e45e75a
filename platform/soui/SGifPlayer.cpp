/*
 * Steps an animated skin through its frames on one widget timer and draws the current one. Play
 * arms the timer with the current frame's delay; OnTimer moves m_frame on, repaints and calls Play
 * again, so each frame gets its own delay. A new skin, a layout or WM_SHOWWINDOW can start or stop
 * this cycle. Stopping leaves m_frame alone, which lets a later Play resume there.
 */
#include "SGifPlayer.h"

#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SGifPlayer::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const HRESULT hr = SWindow::SetAttribute(name, value, bLoading);
    if (hr != S_OK || LowerName(name) != L"skin") return hr;
    m_frame = 0;
    Stop();
    Play();
    // The skin's size matters to the layout only when a dimension is content-sized; with both
    // specified, the old layout still holds.
    if (!m_layoutParam.width.isSpecified() || !m_layoutParam.height.isSpecified()) RequestRelayout();
    return S_OK;
}

CSize SGifPlayer::GetDesiredSize(int wid, int hei) {
    const SSkinObjBase* skin = GetSkin();
    return skin != nullptr ? SizeAroundContent(skin->GetSkinSize()) : SWindow::GetDesiredSize(wid, hei);
}

void SGifPlayer::Play() {
    const SSkinAni* ani = GetAniSkin();
    if (ani == nullptr || ani->GetFrameCount() < 2 || !IsOnScreen()) {
        Stop();
        return;
    }
    // Keeps the index in range when the skin has fewer frames than the one it was counted on.
    if (m_frame >= ani->GetFrameCount()) m_frame = 0;
    const int delay = ani->GetFrameDelay(m_frame);
    if (delay < 0) {  // the animation ends on this frame
        Stop();
        return;
    }
    m_bPlaying = SetTimer(kFrameTimer, static_cast<UINT>(delay)) != FALSE;
}

void SGifPlayer::Stop() {
    if (!m_bPlaying) return;
    m_bPlaying = false;
    KillTimer(kFrameTimer);
}

void SGifPlayer::OnRelayout(const CRect& rcWnd) {
    SWindow::OnRelayout(rcWnd);
    // Laid out means shown (hidden windows are not laid out): play on from where it stopped.
    if (!m_bPlaying) Play();
}

void SGifPlayer::OnTimer(char id) {
    if (id != kFrameTimer) {
        SWindow::OnTimer(id);
        return;
    }
    const SSkinAni* ani = GetAniSkin();
    if (ani == nullptr || !IsOnScreen()) {
        Stop();
        return;
    }
    const int count = ani->GetFrameCount();
    // With 3 frames the index runs 0, 1, 2, 0; the check for an empty skin avoids a modulo by
    // zero.
    m_frame = count > 0 ? (m_frame + 1) % count : 0;
    Invalidate();
    Play();
}

bool SGifPlayer::IsOnScreen() const {
    const ISwndContainer* container = GetContainer();
    return IsVisible(TRUE) && container != nullptr && ::IsWindowVisible(container->GetHostHwnd());
}

BOOL SGifPlayer::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // A hidden animation that kept its timer would wake the program for nothing.
    if (msg == WM_SHOWWINDOW) {
        if (!IsOnScreen()) {
            Stop();
        } else if (!m_bPlaying) {
            Play();
        }
    }
    return SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
}

void SGifPlayer::OnDrawContent(SRenderTarget& rt) {
    const SSkinAni* ani = GetAniSkin();
    if (ani == nullptr) {
        SWindow::OnDrawContent(rt);
        return;
    }
    ani->DrawByIndex(rt, GetClientRect(), m_frame);
    DrawWindowText(rt, GetClientRect());
}

}  // namespace SOUI
