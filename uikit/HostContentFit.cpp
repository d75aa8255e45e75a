#include "HostContentFit.h"

namespace SOUI {

void FitHostToContent(SHostWnd& host) {
    if (!host.IsWindow()) return;
    const CSize size = host.GetLayoutSize(host.GetScale());
    host.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The text may have changed without the size changing: lay out in any case.
    host.RequestFullRelayout();
    host.UpdateLayout();
    host.InvalidateAll();
}

}  // namespace SOUI
