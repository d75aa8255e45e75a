#pragma once
// The message queue of one thread: posted messages, sends waiting for the thread, the quit
// flag, and the thread's GLib main context with the source that serves those sends whenever
// the context iterates (every loop, nested ones too).
//
// Owned by shared_ptr: the thread holds it for its lifetime, windows and waiting senders keep
// it alive past the thread's end (a closed queue accepts nothing and answers sends with 0).
// Post, Send* and Wake are safe from any thread; everything else runs on the owner thread.
//
// Lock order of the message core (never taken the other way round):
//   timer table -> queue mutex;  timer table -> clock (its mutex, or the GLib context lock);
//   clock slot -> clock mutex.  The window table, class table, activation state, queue
//   registry, a sent record's mutex and a queue mutex are each taken alone. No lock of this
//   layer is held while a window procedure or timer callback runs, or while a sender waits.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "WinUser.h"

struct _GMainContext;
struct _GSource;

namespace win32 {

class ThreadQueue;

// A cross-thread SendMessageW waiting for its answer. WM_COPYDATA carries its own copy.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasCopy = false;
    COPYDATASTRUCT copy{};
    std::vector<BYTE> copyBytes;

    std::weak_ptr<ThreadQueue> sender;  // null for senders without a queue
    uint64_t order = 0;                 // arrival number in the target queue (its mutex)
    std::mutex mutex;
    std::condition_variable cond;
    std::atomic<bool> done{false};
    LRESULT result = 0;

    // The lParam the procedure sees: the copy for WM_COPYDATA.
    LPARAM ProcedureLParam() { return hasCopy ? reinterpret_cast<LPARAM>(&copy) : lParam; }
    void Complete(LRESULT value);
};

// Copies a COPYDATASTRUCT and its bytes into `out` (for WM_COPYDATA, same thread too).
void CopyDataInto(SentMessage& out, LPARAM lParam);

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue, made on first use.
    static std::shared_ptr<ThreadQueue> ForCurrentThread();
    // The calling thread's queue or null; makes none.
    static std::shared_ptr<ThreadQueue> CurrentIfAny();
    // The living queue of thread `threadId`, or null.
    static std::shared_ptr<ThreadQueue> ForThread(DWORD threadId);

    DWORD ThreadId() const { return m_threadId; }
    _GMainContext* Context() const { return m_context; }

    // Any thread. False once the thread has ended.
    bool Post(const MSG& msg);
    // Posts WM_TIMER for (hwnd, id) unless one is already queued. Any thread.
    void PostTimer(HWND hwnd, UINT_PTR id, LPARAM proc, DWORD time);
    // Removes queued messages `message` for (hwnd, wParam). Any thread.
    void RemovePosted(HWND hwnd, UINT message, WPARAM wParam);
    // Any thread; false once the thread has ended (the record is then not answered).
    bool EnqueueSend(const std::shared_ptr<SentMessage>& sent);

    // Owner thread: runs the sends that were waiting when it was called, in arrival order.
    // Sends that arrive meanwhile wait for the next call, so threads that keep sending cannot
    // hold the loop's posted messages, input, paint and timers back.
    void ServeSent();
    // Owner thread: first posted message matching the filter.
    bool TakePosted(HWND hwnd, UINT filterMin, UINT filterMax, bool remove, MSG* out);
    bool HasSent() const;
    // Any thread: how many sends wait.
    size_t SentCount() const;
    bool HasPosted() const;
    void SetQuit(int exitCode);
    // Owner thread: true and the exit code when quit is pending; `remove` clears it.
    bool TakeQuit(bool remove, int* exitCode);
    // Owner thread: drops posted messages of `hwnd` and answers its waiting sends with 0.
    void DropWindow(HWND hwnd);
    // Owner thread: waits for `sent` to be answered, serving this queue's sends meanwhile.
    void WaitForAnswer(SentMessage& sent);
    // Owner thread: one iteration of the context; blocks while nothing is ready when asked.
    void Iterate(bool mayBlock);
    // Owner thread: one iteration that blocks at most `ms`; true when it ran out of time.
    bool IterateFor(DWORD ms);

    // Nudges a blocked iteration (any thread).
    void Wake();
    // A send made by this queue's thread was answered (any thread).
    void NotifyAnswered();
    // The queue's GLib source: ready while sends wait or posts came in.
    bool SourcePrepare(int* timeout);
    bool SourceCheck();
    void SourceDispatched();

    // Thread end: answers and drops everything, forgets the thread's windows.
    void Close();

private:
    explicit ThreadQueue(DWORD threadId);
    void Open();

    const DWORD m_threadId;
    _GMainContext* m_context = nullptr;
    _GSource* m_source = nullptr;
    bool m_pushedDefault = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;  // a waiting sender's own sends, its answer
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::deque<MSG> m_posted;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_closed = false;
    uint64_t m_postSeq = 0;  // posts made
    uint64_t m_seenSeq = 0;  // posts the source has reported
    uint64_t m_sendSeq = 0;  // sends queued
    // Owner thread: after a dispatch that left sends waiting, the source sits out one
    // iteration so the context's lower-priority sources (GTK's redraw, idles) get their turn.
    bool m_yieldNext = false;
    bool m_yielding = false;
};

}  // namespace win32
