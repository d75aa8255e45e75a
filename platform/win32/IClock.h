#pragma once
// The clock seam of the message core: tick counts, timer scheduling and the blocking step of
// an idle GetMessageW. The real clock runs timers as GLib timeouts; tests install a
// VirtualClock before their first timer. Process-wide; SetClock is for start-up and tests.

#include <cstdint>
#include <functional>
#include <memory>

#include "WinTypes.h"

struct _GMainContext;

namespace win32 {

class IClock {
public:
    virtual ~IClock() = default;

    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG Now() = 0;
    // Calls `fire` every `periodMs` for the thread of `context`, on the schedule that starts now
    // (see NextPeriodicDeadline); the real clock calls it on that thread, a virtual one on
    // whichever thread moves time. Returns a token for Disarm.
    virtual uint64_t Arm(_GMainContext* context, UINT periodMs, std::function<void()> fire) = 0;
    virtual void Disarm(uint64_t token) = 0;
    // GetMessageW found nothing: block in `context` until something may have arrived.
    virtual void WaitIdle(_GMainContext* context) = 0;
    virtual void Sleep(DWORD ms) = 0;
};

// The next deadline of a periodic timer that was due at `due` and fired at `now` (any one
// unit): on the timer's own schedule, so firing late does not shift it, and past `now`, so the
// periods missed while its thread was busy are skipped, not fired in a burst.
uint64_t NextPeriodicDeadline(uint64_t due, uint64_t period, uint64_t now);

std::shared_ptr<IClock> GetClock();
// Null puts the real clock back. Timers armed on the previous clock stay with it: install
// the clock before the first SetTimer.
void SetClock(std::shared_ptr<IClock> clock);

}  // namespace win32
