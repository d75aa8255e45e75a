#pragma once
// Size rules of the window bases: applying a new scale to a host with a suggested rectangle,
// the rectangle a host gets at its first scale, the DPI messages, and keeping a host at its
// minimum size after a display change. UI thread only.

#include <optional>

#include "SHostWnd.h"

namespace SOUI {

// The kit's scale step of a DPI change message: HIWORD(wParam) DPI as a normalised percent.
int ScaleFromDpiChange(WPARAM wParam);

// The host's size at its first scale: (r - l) * scale / 100 by (b - t) * scale / 100 centred
// on the old rectangle's centre (integer arithmetic throughout).
RECT ScaledCentredRect(const RECT& window, int scale);

// Gives the host `scale` (2024 to the whole tree) and resizes it by scale / current, raised to
// its minimum size at the new scale, at the rectangle's top-left corner (the current one when
// `rect` is null). Nothing happens when the scale does not change.
void ApplyHostScale(SHostWnd& host, int scale, const RECT* rect);

// What a DPI message asks of a host: the scale, and the rectangle whose top-left corner it
// moves to (none: stay).
struct DpiStep {
    int scale = 100;
    bool hasRect = false;
    RECT rect{};
};

// WM_INITDIALOG (the window's own scale, centred) and WM_DPICHANGED (the scale it names, with
// its suggested rectangle), only while the kit's default unit is dp; nothing otherwise.
std::optional<DpiStep> DpiStepForMessage(const SHostWnd& host, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_DISPLAYCHANGE (lParam: new screen width and height). When the host is shorter than its
// minimum height, each dimension below its minimum becomes min(minimum, screen); a width
// below the minimum alone changes nothing.
void KeepMinSizeOnDisplayChange(SHostWnd& host, LPARAM lParam);

}  // namespace SOUI
