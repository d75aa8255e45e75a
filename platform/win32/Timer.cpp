// Window timers and the tick count, over the clock seam. A timer posts WM_TIMER to its
// window's queue unless one for the same (window, id) is still queued.

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "IClock.h"
#include "MessageCore.h"
#include "ThreadQueue.h"
#include "WinUser.h"
#include "WindowTable.h"

using win32::ThreadQueue;

namespace {

constexpr UINT kMinimumElapseMs = 10;
constexpr UINT kMaximumElapseMs = 0x7FFFFFFF;

struct TimerEntry {
    std::shared_ptr<ThreadQueue> queue;
    TIMERPROC proc = nullptr;
    std::shared_ptr<win32::IClock> clock;  // the clock it is armed on
    uint64_t token = 0;
    uint64_t generation = 0;  // tells a restarted timer from the one it replaced
};

using TimerKey = std::pair<uintptr_t, UINT_PTR>;

// Lock order: this mutex before a queue's mutex and before the clock's.
struct TimerTable {
    std::mutex mutex;
    std::map<TimerKey, TimerEntry> timers;
    uint64_t nextGeneration = 1;
};

TimerTable& Timers() {
    static TimerTable* const table = new TimerTable();
    return *table;
}

TimerKey KeyOf(HWND hwnd, UINT_PTR id) { return {reinterpret_cast<uintptr_t>(hwnd), id}; }

void FireTimer(HWND hwnd, UINT_PTR id, uint64_t generation) {
    const DWORD now = GetTickCount();
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.timers.find(KeyOf(hwnd, id));
    if (it == table.timers.end() || it->second.generation != generation) return;
    it->second.queue->PostTimer(hwnd, id, reinterpret_cast<LPARAM>(it->second.proc), now);
}

// The queue of `hwnd` when the calling thread owns it; else null and the last error.
std::shared_ptr<ThreadQueue> OwnQueue(HWND hwnd) {
    DWORD owner = 0;
    std::shared_ptr<ThreadQueue> queue;
    const bool found = win32::WindowTable::Instance().Read(hwnd, [&](const win32::WindowRecord& r) {
        owner = r.threadId;
        queue = r.queue;
    });
    if (!found || !queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (owner != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return nullptr;
    }
    return queue;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    const auto queue = OwnQueue(hwnd);
    if (!queue) return 0;
    elapseMs = std::clamp(elapseMs, kMinimumElapseMs, kMaximumElapseMs);
    const auto clock = win32::GetClock();
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    TimerEntry& entry = table.timers[KeyOf(hwnd, id)];
    if (entry.clock) entry.clock->Disarm(entry.token);  // the same pair restarts
    const uint64_t generation = table.nextGeneration++;
    entry.queue = queue;
    entry.proc = proc;
    entry.clock = clock;
    entry.generation = generation;
    entry.token = clock->Arm(queue->Context(), elapseMs, [hwnd, id, generation] { FireTimer(hwnd, id, generation); });
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    const auto queue = OwnQueue(hwnd);
    if (!queue) return FALSE;
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.timers.find(KeyOf(hwnd, id));
    if (it == table.timers.end()) return FALSE;
    it->second.clock->Disarm(it->second.token);
    table.timers.erase(it);
    queue->RemovePosted(hwnd, WM_TIMER, id);
    return TRUE;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return win32::GetClock()->Now(); }

namespace win32 {

void KillWindowTimers(HWND hwnd) {
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t key = reinterpret_cast<uintptr_t>(hwnd);
    for (auto it = table.timers.lower_bound({key, 0}); it != table.timers.end() && it->first.first == key;) {
        it->second.clock->Disarm(it->second.token);
        it = table.timers.erase(it);
    }
}

bool IsTimerProc(HWND hwnd, UINT_PTR id, LPARAM proc) {
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.timers.find(KeyOf(hwnd, id));
    return it != table.timers.end() && reinterpret_cast<LPARAM>(it->second.proc) == proc;
}

}  // namespace win32
