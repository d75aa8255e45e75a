#pragma once
// The seam between a host and what shows it: a GTK window later, an off-screen recorder now.
// The host tells it its lifecycle, geometry, visibility and what needs painting.

#include "CRect.h"
#include "WinUser.h"

namespace SOUI {

class IHostPresenter {
public:
    virtual ~IHostPresenter() = default;
    virtual void OnHostCreated(HWND hwnd, const CRect& rcWnd) = 0;
    virtual void OnHostShown(BOOL bShow) = 0;
    virtual void OnHostMoved(const CRect& rcWnd) = 0;
    virtual void OnInvalidate(const CRect& rcClient) = 0;
    virtual void OnHostDestroyed() = 0;
};

}  // namespace SOUI
