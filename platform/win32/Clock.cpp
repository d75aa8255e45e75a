/*
 * Holds the one clock the process shares. GetClock copies the shared pointer under a mutex, so a
 * caller keeps its clock alive even after SetClock installs another.
 */
#include "IClock.h"

#include <mutex>

#include "GLibClock.h"

namespace win32 {

namespace {

struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<IClock> clock = std::make_shared<GLibClock>();
};

ClockSlot& Slot() {
    // Never destroyed: timers and ticks may be asked for while the process exits.
    static ClockSlot* const slot = new ClockSlot();
    return *slot;
}

}  // namespace

// Missed periods are skipped: due 100, period 30 and now 170 give 100 + (2 + 1) * 30 = 190.
uint64_t NextPeriodicDeadline(uint64_t due, uint64_t period, uint64_t now) {
    if (period == 0) return now;
    if (now < due) return due + period;
    return due + ((now - due) / period + 1) * period;
}

std::shared_ptr<IClock> GetClock() {
    ClockSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.clock;
}

void SetClock(std::shared_ptr<IClock> clock) {
    ClockSlot& slot = Slot();
    // Null brings back a GLibClock, so GetClock has a clock to return.
    if (!clock) clock = std::make_shared<GLibClock>();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.clock = std::move(clock);
}

}  // namespace win32
