/*
 * Turns DPI messages into a scale and a position, applies a scale to a host window and restores
 * its minimum size after a display change. DpiStepForMessage only computes the step.
 * ApplyHostScale does the resizing: it takes just the top-left corner from the rectangle and
 * derives the size from the ratio of new to current scale.
 */
#include "HostScaling.h"

#include <algorithm>

#include "SApplication.h"
#include "WindowScale.h"

namespace SOUI {

// Integer division against 96 DPI: 144 gives 150 and 120 gives 125, before normalising.
int ScaleFromDpiChange(WPARAM wParam) { return NormalizeScalePercent(HIWORD(wParam) * 100 / 96); }

// For 100,100,500,400 at 150 percent the size is 600 by 450 around the centre 300,250, which gives
// 0,25,600,475.
RECT ScaledCentredRect(const RECT& window, int scale) {
    const int width = (window.right - window.left) * scale / 100;
    const int height = (window.bottom - window.top) * scale / 100;
    const int left = (window.left + window.right) / 2 - width / 2;
    const int top = (window.top + window.bottom) / 2 - height / 2;
    return RECT{left, top, left + width, top + height};
}

void ApplyHostScale(SHostWnd& host, int scale, const RECT* rect) {
    const int current = host.GetScale();
    if (scale == current) return;
    CRect window;
    // Read before the tree hears of the new scale, so the ratio is applied to the size that
    // belongs to the current one.
    host.GetWindowRect(&window);
    const float ratio = static_cast<float>(scale) / static_cast<float>(current > 0 ? current : 100);
    int width = static_cast<int>(static_cast<float>(window.Width()) * ratio);
    int height = static_cast<int>(static_cast<float>(window.Height()) * ratio);
    const CSize minSize = host.GetMinSize(scale);
    // The kit passes 2024 on to every descendant itself.
    if (SWindow* root = host.GetRoot()) root->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    // A 400 wide window going from 100 to 150 percent becomes 600, or 640 if that is the minimum
    // at the new scale.
    width = std::max(width, minSize.cx);
    height = std::max(height, minSize.cy);
    // A DPI message without a rectangle keeps the window where it is.
    const int x = rect != nullptr ? rect->left : window.left;
    const int y = rect != nullptr ? rect->top : window.top;
    host.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<DpiStep> DpiStepForMessage(const SHostWnd& host, UINT msg, WPARAM wParam, LPARAM lParam) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr || app->GetDefaultUnit() != SLayoutSize::dp) return std::nullopt;
    if (msg == WM_INITDIALOG) {
        DpiStep step;
        step.scale = NormalizeScalePercent(GetWindowScalePercent(host.GetHwnd()));
        RECT window{};
        host.GetWindowRect(&window);
        step.hasRect = true;
        step.rect = ScaledCentredRect(window, step.scale);
        return step;
    }
    if (msg == WM_DPICHANGED) {
        DpiStep step;
        step.scale = ScaleFromDpiChange(wParam);
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
            step.hasRect = true;
            // Copied, because the rectangle behind lParam belongs to the message and the step may
            // outlive it.
            step.rect = *suggested;
        }
        return step;
    }
    return std::nullopt;
}

void KeepMinSizeOnDisplayChange(SHostWnd& host, LPARAM lParam) {
    const CSize minSize = host.GetMinSize(host.GetScale());
    if (minSize.cx == 0 || minSize.cy == 0) return;
    CRect window;
    host.GetWindowRect(&window);
    // With a minimum of 400 by 300 on a 1024 by 768 screen, a 350 by 250 window becomes 400 by
    // 300, while one of 350 by 300 returns here unchanged.
    if (window.Height() >= minSize.cy) return;
    const int screenWidth = LOWORD(static_cast<ULONG_PTR>(lParam));
    const int screenHeight = HIWORD(static_cast<ULONG_PTR>(lParam));
    const int width = window.Width() < minSize.cx ? std::min(minSize.cx, screenWidth) : window.Width();
    const int height = std::min(minSize.cy, screenHeight);
    host.MoveWindow(window.left, window.top, width, height);
}

}  // namespace SOUI
