/*
 * Handles WM_DISPLAYCHANGE itself and lets the parts decide whether the forwarded messages are
 * finished.
 */
#include "WindowBaseSteps.h"

#include "HostScaling.h"

namespace SOUI {

bool RunSharedBaseSteps(SHostWnd& host, const PartWindowList& parts, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT& lResult) {
    switch (msg) {
    case WM_DISPLAYCHANGE:
        KeepMinSizeOnDisplayChange(host, lParam);
        lResult = 0;
        return true;
    case WM_COPYDATA:
    case WM_COMMAND:
    case WM_TIMER:
        return parts.FanOut(msg, wParam, lParam, lResult);
    default:
        // Other messages below WM_USER stop at the comparison, with lResult left as it was.
        return msg >= WM_USER && parts.FanOut(msg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
