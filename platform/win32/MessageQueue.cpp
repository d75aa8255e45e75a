// Posting, sending and pumping messages: the queue side of the message core.

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "IClock.h"
#include "MessageCore.h"
#include "ThreadQueue.h"
#include "WinUser.h"
#include "WindowTable.h"

using win32::SentMessage;
using win32::ThreadQueue;
using win32::WindowRecord;
using win32::WindowTable;

namespace {

// The owner thread's queue and procedure of a living window.
struct Target {
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    WNDPROC proc = nullptr;
};

bool FindTarget(HWND hwnd, Target* target) {
    return WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) {
        target->threadId = r.threadId;
        target->queue = r.queue;
        target->proc = r.proc;
    });
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
}

// Sends served first, then posted messages, then a pending quit, then a paint.
bool TakeNext(ThreadQueue& queue, LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
    queue.ServeSent();
    if (queue.TakePosted(hwnd, filterMin, filterMax, remove, msg)) return true;
    int exitCode = 0;
    if (queue.TakeQuit(remove, &exitCode)) {
        *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
        return true;
    }
    const bool wantsPaint = (filterMin == 0 && filterMax == 0) || (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    return wantsPaint && win32::NextPaintMessage(hwnd, msg);
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (hwnd == nullptr) return ThreadQueue::ForCurrentThread()->Post(MakeMsg(nullptr, msg, wParam, lParam));
    Target target;
    if (!FindTarget(hwnd, &target) || !target.queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!target.queue->Post(MakeMsg(hwnd, msg, wParam, lParam))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    const auto queue = ThreadQueue::ForThread(threadId);
    if (!queue || !queue->Post(MakeMsg(nullptr, msg, wParam, lParam))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Target target;
    if (!FindTarget(hwnd, &target) || !target.queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (target.threadId == GetCurrentThreadId()) {
        // Same thread: the procedure runs at once, re-entrantly, with no queue in between.
        if (msg != WM_COPYDATA) return CallWindowProcW(target.proc, hwnd, msg, wParam, lParam);
        SentMessage local;
        win32::CopyDataInto(local, lParam);
        return CallWindowProcW(target.proc, hwnd, msg, wParam, local.ProcedureLParam());
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    if (msg == WM_COPYDATA) win32::CopyDataInto(*sent, lParam);
    const auto own = ThreadQueue::CurrentIfAny();
    sent->sender = own;
    if (!target.queue->EnqueueSend(sent)) return 0;
    if (own) {
        own->WaitForAnswer(*sent);
    } else {
        std::unique_lock<std::mutex> lock(sent->mutex);
        sent->cond.wait(lock, [&] { return sent->done.load(); });
    }
    std::lock_guard<std::mutex> lock(sent->mutex);
    return sent->result;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const auto queue = ThreadQueue::ForCurrentThread();
    for (;;) {
        if (TakeNext(*queue, msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        win32::GetClock()->WaitIdle(queue->Context());
    }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (msg == nullptr) return FALSE;
    const auto queue = ThreadQueue::ForCurrentThread();
    const bool remove = (removeMsg & PM_REMOVE) != 0;
    if (TakeNext(*queue, msg, hwnd, filterMin, filterMax, remove)) return TRUE;
    queue->Iterate(false);
    return TakeNext(*queue, msg, hwnd, filterMin, filterMax, remove) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    Target target;
    // Messages of dead windows, and of windows of other threads, are dropped.
    if (!FindTarget(msg->hwnd, &target) || target.threadId != GetCurrentThreadId()) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a TIMERPROC this window's timer registered is called: lParam is not trusted.
        if (!win32::IsTimerProc(msg->hwnd, msg->wParam, msg->lParam)) return 0;
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // The region is taken before the paint: a procedure that ignores WM_PAINT does not get it
    // again and again, and invalidations made while painting make the next one.
    if (msg->message == WM_PAINT) win32::TakeUpdateRect(msg->hwnd);
    return CallWindowProcW(target.proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* /*msg*/) {
    // Characters arrive as WM_CHAR from the input method already.
    return FALSE;
}

void PostQuitMessage(int exitCode) { ThreadQueue::ForCurrentThread()->SetQuit(exitCode); }

DWORD GetQueueStatus(UINT flags) {
    const auto queue = ThreadQueue::CurrentIfAny();
    if (!queue) return 0;
    DWORD status = 0;
    if ((flags & QS_POSTMESSAGE) != 0 && queue->HasPosted()) status |= QS_POSTMESSAGE;
    if ((flags & QS_SENDMESSAGE) != 0 && queue->HasSent()) status |= QS_SENDMESSAGE;
    return (status << 16) | status;
}

DWORD GetCurrentThreadId() {
    // Ids from a counter: a thread that ended never lends its id to a new one.
    static std::atomic<DWORD> next{1};
    thread_local const DWORD id = next.fetch_add(1);
    return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD ms) { win32::GetClock()->Sleep(ms); }

namespace win32 {

bool WaitServingSentMessages(const std::function<bool()>& pred, DWORD timeoutMs) {
    constexpr DWORD kPollMs = 5;  // `pred` has no way to wake us: look again this often
    const auto queue = ThreadQueue::ForCurrentThread();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        queue->ServeSent();
        if (pred()) return true;
        if (timeoutMs != kWaitForever) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (elapsed >= static_cast<long long>(timeoutMs)) return false;
        }
        queue->IterateFor(kPollMs);
    }
}

}  // namespace win32
