#pragma once
// A clock that moves only when told: tests install it with SetClock before their first timer
// and move time with Advance. Sleep moves time too (at once), so waits on the tick count end
// without real waiting. An idle GetMessageW jumps to the next timer deadline after 20 ms of
// real time, and reports a stall after 10 s of real time with no deadline to jump to.

#include <map>
#include <mutex>

#include "IClock.h"

namespace win32 {

// Thread-safe. Timer callbacks run on the thread that moves time, with no lock held.
class VirtualClock : public IClock {
public:
    using StallHandler = std::function<void()>;

    ULONGLONG Now() override;
    uint64_t Arm(_GMainContext* context, UINT periodMs, std::function<void()> fire) override;
    void Disarm(uint64_t token) override;
    void WaitIdle(_GMainContext* context) override;
    void Sleep(DWORD ms) override;

    // Moves time by `ms`, deadline by deadline: at each one the due timers post WM_TIMER and
    // the calling thread's queue is pumped (posted messages dispatched).
    void Advance(ULONGLONG ms);
    // Moves time by `ms`, posting at each deadline, without pumping.
    void AdvanceWithoutPump(ULONGLONG ms);
    // Moves time by `ms` at once, firing nothing, as while the timers' thread is busy: the
    // timers that came due fire late, once each, when time next moves (Advance(0) will do).
    void AdvanceBusy(ULONGLONG ms);
    // Called when an idle GetMessageW waited `limitMs` of real time with no deadline; the
    // default prints a line and aborts, so a hung test fails instead of hanging.
    void SetStallHandler(StallHandler handler, DWORD limitMs = 10000);
    // How many timers are armed: what would wake a thread waiting for nothing else.
    size_t ArmedTimers() const;

private:
    struct Timer {
        ULONGLONG due;
        UINT period;
        std::shared_ptr<std::function<void()>> fire;
    };

    // Fires the earliest timer due at or before `until`; false when there is none.
    bool FireNext(ULONGLONG until);
    bool NextDeadline(ULONGLONG* due) const;
    void AdvanceTo(ULONGLONG target, bool pump);

    mutable std::mutex m_mutex;
    ULONGLONG m_now = 0;
    std::map<uint64_t, Timer> m_timers;
    uint64_t m_next = 1;
    StallHandler m_stall;
    DWORD m_stallLimitMs = 10000;
};

// Dispatches the calling thread's posted messages until none is left (a WM_QUIT met on the
// way is put back and ends the pump).
void PumpPending();

}  // namespace win32
