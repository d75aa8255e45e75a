#pragma once
// A presenter without a display: records what its host told it (for tests), and keeps the
// pending dirty area as the union of invalidated rectangles.

#include <vector>

#include "IHostPresenter.h"

namespace SOUI {

class SOffscreenPresenter : public IHostPresenter {
public:
    void OnHostCreated(HWND hwnd, const CRect& rcWnd) override;
    void OnHostShown(BOOL bShow) override;
    void OnHostMoved(const CRect& rcWnd) override;
    void OnInvalidate(const CRect& rcClient) override;
    void OnHostDestroyed() override;

    HWND GetHwnd() const { return m_hwnd; }
    bool IsShown() const { return m_bShown; }
    bool IsDestroyed() const { return m_bDestroyed; }
    CRect GetWindowRect() const { return m_rcWnd; }
    // The union of rectangles invalidated since the last TakeDirtyRect.
    CRect TakeDirtyRect();
    int GetInvalidateCount() const { return m_invalidateCount; }

private:
    HWND m_hwnd = nullptr;
    bool m_bShown = false;
    bool m_bDestroyed = false;
    CRect m_rcWnd;
    CRect m_rcDirty;
    int m_invalidateCount = 0;
};

}  // namespace SOUI
