#pragma once
// The real clock: monotonic time, timers as GLib timeout sources in the owner thread's context.

#include <map>
#include <mutex>

#include "IClock.h"

struct _GSource;

namespace win32 {

// Thread-safe.
class GLibClock : public IClock {
public:
    ~GLibClock() override;

    ULONGLONG Now() override;
    uint64_t Arm(_GMainContext* context, UINT periodMs, std::function<void()> fire) override;
    void Disarm(uint64_t token) override;
    void WaitIdle(_GMainContext* context) override;
    void Sleep(DWORD ms) override;

private:
    std::mutex m_mutex;
    std::map<uint64_t, _GSource*> m_sources;
    uint64_t m_next = 1;
};

}  // namespace win32
