#pragma once
// The mirror of a window outside the message core: what shows it on a display, or records it
// without one. The core tells it, on the owner thread and after the record was written, what
// changed; calls come outside the table lock, so a sink may call back into the core. Sinks
// are borrowed: the one who attaches a sink detaches it before it goes.

#include "WinUser.h"

namespace win32 {

class INativeSink {
public:
    virtual ~INativeSink() = default;
    virtual void OnNativeShow(bool shown) = 0;
    // The window rectangle (screen pixels; hosts have no frame).
    virtual void OnNativeRect(const RECT& rc) = 0;
    // SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED; comes before the rectangle it brings.
    virtual void OnNativeState(UINT sizeType) = 0;
    // The window took (true) or lost the calling thread's mouse capture.
    virtual void OnNativeCapture(bool captured) = 0;
    // A layered window's constant alpha (255: opaque).
    virtual void OnNativeAlpha(BYTE alpha) = 0;
    // SC_MOVE|HTCAPTION: the pressed pointer drags the window until the button is released.
    // `ptPress` is where the press that began it was, on the screen ((0, 0): where the pointer
    // is), so the window keeps its place under the pointer as on Windows.
    virtual void OnNativeMoveDrag(const POINT& ptPress) = 0;
    // SetWindowTextW changed the title. Sinks that show no title need not listen.
    virtual void OnNativeTitle(LPCWSTR /*title*/) {}
    // SetForegroundWindow on the owner thread: the window asks to be brought to the user.
    virtual void OnNativeActivate() {}
};

// Attaches `sink` to `hwnd` (null detaches). Owner thread only; false for a dead handle or a
// window of another thread.
bool SetNativeSink(HWND hwnd, INativeSink* sink);

}  // namespace win32
