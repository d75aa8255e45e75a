#pragma once
// What a widget tree asks of the thing that hosts it (a host window now; item panels later):
// focus, capture, hover, timers, frames, event passing, invalidation and relayout.

#include "CRect.h"
#include "ITimelineHandler.h"
#include "OleDragDrop.h"
#include "WinUser.h"

namespace SOUI {

class EventArgs;
class SMessageLoop;
using SWND = UINT_PTR;

class ISwndContainer {
public:
    virtual ~ISwndContainer() = default;

    virtual HWND GetHostHwnd() const = 0;
    // An event no subscriber and no owner handled; true when the host handled it.
    virtual BOOL OnFireEvent(EventArgs& evt) = 0;

    virtual SWND GetFocus() const = 0;
    virtual void OnSetSwndFocus(SWND swnd) = 0;
    // Whether the focused widget draws its focus indication; hosts show it once the keyboard
    // moved the focus. None by default.
    virtual BOOL IsFocusCueShown() const { return FALSE; }
    virtual SWND GetCapture() const = 0;
    // The previous capture widget.
    virtual SWND OnSetSwndCapture(SWND swnd) = 0;
    virtual BOOL OnReleaseSwndCapture() = 0;
    virtual SWND GetHover() const = 0;

    virtual BOOL RegisterTimelineHandler(ITimelineHandler* handler) = 0;
    virtual BOOL UnregisterTimelineHandler(ITimelineHandler* handler) = 0;
    // Widget timers, delivered to the widget as UM_SWNDTIMER(id).
    virtual BOOL SetSwndTimer(SWND swnd, char id, UINT elapseMs) = 0;
    virtual BOOL KillSwndTimer(SWND swnd, char id) = 0;

    // Host-client rectangle that needs painting.
    virtual void OnInvalidateRect(const CRect& rc) = 0;
    // Some widget's size or position rules changed: lay out again before the next paint.
    virtual void OnRelayoutRequested() = 0;
    virtual SMessageLoop* GetMsgLoop() = 0;

    // The drop target for drags over one widget; the registration holds its own reference
    // and replaces an earlier one of the widget. FALSE for a null target or widget.
    virtual BOOL RegisterDragDrop(SWND swnd, IDropTarget* pDropTarget) = 0;
    // FALSE when the widget had no drop target.
    virtual BOOL UnregisterDragDrop(SWND swnd) = 0;
};

}  // namespace SOUI
