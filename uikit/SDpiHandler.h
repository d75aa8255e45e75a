#pragma once
// The DPI side of a window base: applies a new scale with a suggested rectangle, and runs the
// DPI step of the base's message map. `T` is the base itself (a host window).

#include "HostScaling.h"

namespace SOUI {

template <class T>
class SDpiHandler {
public:
    virtual ~SDpiHandler() = default;

    // Gives the window `scale` and resizes it by the ratio to its current scale, at least to
    // its minimum size, at `rect`'s top-left corner. The current scale changes nothing.
    virtual void ApplyScale(WORD scale, const RECT* rect) { ApplyHostScale(Host(), scale, rect); }

protected:
    // The last step of the base's map; never marks the message handled.
    void OnDpiMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
        const std::optional<DpiStep> step = DpiStepForMessage(Host(), msg, wParam, lParam);
        if (!step) return;
        ApplyScale(static_cast<WORD>(step->scale), step->hasRect ? &step->rect : nullptr);
    }

private:
    SHostWnd& Host() { return static_cast<T&>(*this); }
};

}  // namespace SOUI
