/*
 * Stores the host's notifications as plain state and merges invalidated areas until TakeDirtyRect
 * collects and clears them.
 */
#include "SOffscreenPresenter.h"

#include <algorithm>

namespace SOUI {

void SOffscreenPresenter::OnHostCreated(HWND hwnd, const CRect& rcWnd) {
    m_hwnd = hwnd;
    m_rcWnd = rcWnd;
}

void SOffscreenPresenter::OnHostShown(BOOL bShow) { m_bShown = bShow != FALSE; }

void SOffscreenPresenter::OnHostMoved(const CRect& rcWnd) { m_rcWnd = rcWnd; }

void SOffscreenPresenter::OnInvalidate(const CRect& rc) {
    if (rc.IsRectEmpty()) return;
    ++m_invalidateCount;
    // The first rectangle is taken as is, because a union with the empty one at 0,0 would stretch
    // to the origin. Later, (0,0,10,10) with (20,5,30,15) gives (0,0,30,15).
    if (m_rcDirty.IsRectEmpty()) {
        m_rcDirty = rc;
        return;
    }
    m_rcDirty = CRect(std::min(m_rcDirty.left, rc.left), std::min(m_rcDirty.top, rc.top),
                      std::max(m_rcDirty.right, rc.right), std::max(m_rcDirty.bottom, rc.bottom));
}

void SOffscreenPresenter::OnHostDestroyed() {
    m_bDestroyed = true;
    m_bShown = false;
}

CRect SOffscreenPresenter::TakeDirtyRect() {
    const CRect rc = m_rcDirty;
    m_rcDirty = CRect();
    return rc;
}

}  // namespace SOUI
