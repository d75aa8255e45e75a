/*
 * Gives a thread a queue of posted messages and cross-thread sends and ties it to a GLib main
 * context. Other threads append under the queue mutex and wake the context; its iteration runs the
 * source, whose dispatch serves the sends on the owner thread, while posted messages stay queued
 * until TakePosted removes them. WaitForAnswer blocks until Complete marks the record done, and
 * serves its own queue meanwhile. The thread-local holder calls Close at thread end, after which
 * nothing more is accepted.
 */
#include "ThreadQueue.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "MessageCore.h"
#include "WindowTable.h"

namespace win32 {

namespace {

// The queues of living threads, for PostThreadMessageW and AttachThreadInput.
struct QueueRegistry {
    std::mutex mutex;
    // Weak, so that an entry does not keep a queue alive after its thread and other holders let
    // go.
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
    // Never deleted, because thread-local destructors still reach it through Close.
    static QueueRegistry* const registry = new QueueRegistry();
    return *registry;
}

// Closes the thread's queue when the thread ends.
struct CurrentQueue {
    std::shared_ptr<ThreadQueue> queue;
    ~CurrentQueue() {
        if (queue) queue->Close();
    }
};
thread_local CurrentQueue t_current;

// GLib allocates this block and passes it around as a GSource*, so base must stay the first member
// for the casts to hold. The plain queue pointer is valid because Close destroys the source while
// the thread still holds the queue.
struct QueueSource {
    GSource base;
    ThreadQueue* queue;
};

gboolean SourcePrepare(GSource* source, gint* timeout) {
    return reinterpret_cast<QueueSource*>(source)->queue->SourcePrepare(timeout);
}

gboolean SourceCheck(GSource* source) { return reinterpret_cast<QueueSource*>(source)->queue->SourceCheck(); }

gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<QueueSource*>(source)->queue->SourceDispatched();
    // Keeps the source attached; G_SOURCE_REMOVE would end the serving of sends after one
    // dispatch.
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_queueSourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

// On Linux the main thread's id equals the process id.
bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

bool Matches(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // (HWND)-1 asks for thread messages only.
    if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (msg.hwnd != nullptr) return false;
    } else if (hwnd != nullptr && msg.hwnd != hwnd) {
        return false;
    }
    // Zero for both bounds means no message filter; otherwise both ends of the range are included.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

void SentMessage::Complete(LRESULT value) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The result is written before done, so a thread that sees done set can read the finished
        // result.
        result = value;
        done = true;
    }
    cond.notify_all();
    // A sender with a queue sleeps on that queue's condition, not on the record's, so both are
    // notified. The weak pointer is empty when the sender's queue is gone.
    if (const auto queue = sender.lock()) queue->NotifyAnswered();
}

void CopyDataInto(SentMessage& out, LPARAM lParam) {
    out.hasCopy = true;
    const auto* source = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (source == nullptr) {
        out.hasCopy = false;  // nothing to copy: the procedure sees the null it was sent
        return;
    }
    // The struct copy still points at the caller's bytes; the code below replaces that pointer.
    // Either an empty size or a null pointer ends as size 0 with a null pointer.
    out.copy = *source;
    if (source->cbData == 0 || source->lpData == nullptr) {
        out.copy.cbData = source->lpData == nullptr ? 0 : source->cbData;
        out.copy.lpData = nullptr;
        return;
    }
    const auto* bytes = static_cast<const BYTE*>(source->lpData);
    out.copyBytes.assign(bytes, bytes + source->cbData);
    // Points into copyBytes, so that vector must not be resized or replaced while the copy is in
    // use.
    out.copy.lpData = out.copyBytes.data();
}

ThreadQueue::ThreadQueue(DWORD threadId) : m_threadId(threadId) {}

ThreadQueue::~ThreadQueue() {
    // Released here and not in Close, since holders of a closed queue may still call Wake, which
    // needs the context.
    if (m_context != nullptr) g_main_context_unref(m_context);
}

std::shared_ptr<ThreadQueue> ThreadQueue::ForCurrentThread() {
    if (t_current.queue) return t_current.queue;
    std::shared_ptr<ThreadQueue> queue(new ThreadQueue(GetCurrentThreadId()));
    // Opened before it is registered, so a thread that finds the queue also finds a context to
    // wake.
    queue->Open();
    t_current.queue = queue;
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.queues[queue->m_threadId] = queue;
    return queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::CurrentIfAny() { return t_current.queue; }

std::shared_ptr<ThreadQueue> ThreadQueue::ForThread(DWORD threadId) {
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.queues.find(threadId);
    // lock() also yields null when the queue is already destroyed but its entry is still present.
    return it == registry.queues.end() ? nullptr : it->second.lock();
}

void ThreadQueue::Open() {
    // The main thread shares the default context (GTK's); other threads get their own.
    if (GMainContext* current = g_main_context_get_thread_default()) {
        m_context = g_main_context_ref(current);
    } else if (IsMainThread()) {
        m_context = g_main_context_ref(g_main_context_default());
    } else {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_pushedDefault = true;
    }
    m_source = g_source_new(&g_queueSourceFuncs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(m_source)->queue = this;
    // Send handlers run nested loops that must serve further sends.
    g_source_set_can_recurse(m_source, TRUE);
    g_source_attach(m_source, m_context);
}

// Refuses new work first, then answers the sends taken out under the lock, so no sender is left
// waiting. Complete runs after the lock is released because it may lock a queue's mutex itself.
// Must run on the owner thread, as the pushed default context can only be popped there.
void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> sent;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        sent.swap(m_sent);
        m_posted.clear();
    }
    for (const auto& s : sent) s->Complete(0);
    ForgetThreadWindows(m_threadId);
    {
        QueueRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.queues.erase(m_threadId);
    }
    if (m_source != nullptr) {
        g_source_destroy(m_source);
        g_source_unref(m_source);
        m_source = nullptr;
    }
    if (m_pushedDefault) {
        g_main_context_pop_thread_default(m_context);
        m_pushedDefault = false;
    }
}

void ThreadQueue::Wake() { g_main_context_wakeup(m_context); }

void ThreadQueue::NotifyAnswered() {
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_cond.notify_all();
}

bool ThreadQueue::Post(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return false;
        m_posted.push_back(msg);
        // Compared with m_seenSeq by the source, which so becomes ready for new posts and not for
        // old ones left in the queue.
        ++m_postSeq;
    }
    Wake();
    return true;
}

void ThreadQueue::PostTimer(HWND hwnd, UINT_PTR id, LPARAM proc, DWORD time) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return;
        // A timer that fires three times before the loop takes its message leaves one WM_TIMER,
        // carrying the time of the first firing.
        const bool queued = std::any_of(m_posted.begin(), m_posted.end(), [&](const MSG& m) {
            return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == id;
        });
        if (queued) return;
        m_posted.push_back(MSG{hwnd, WM_TIMER, id, proc, time, POINT{0, 0}});
        ++m_postSeq;
    }
    Wake();
}

void ThreadQueue::RemovePosted(HWND hwnd, UINT message, WPARAM wParam) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_posted,
                  [&](const MSG& m) { return m.hwnd == hwnd && m.message == message && m.wParam == wParam; });
}

bool ThreadQueue::EnqueueSend(const std::shared_ptr<SentMessage>& sent) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return false;
        // Numbered under the same lock as the push, so the deque is sorted by order; ServeSent's
        // stopping test relies on this.
        sent->order = ++m_sendSeq;
        m_sent.push_back(sent);
    }
    m_cond.notify_all();  // the owner may be waiting for its own send's answer
    Wake();
    return true;
}

void ThreadQueue::ServeSent() {
    uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Marks where this call stops. With sends 5, 6 and 7 waiting, last is 7; a send 8 that
        // arrives while 6 runs stays queued.
        last = m_sendSeq;
    }
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sent.empty() || m_sent.front()->order > last) return;
            // Taken out before its procedure runs, so a nested loop inside that procedure cannot
            // serve the same record again.
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        }
        WNDPROC proc = nullptr;
        bool alive = false;
        WindowTable::Instance().Read(sent->hwnd, [&](const WindowRecord& r) {
            // The window may have been destroyed since the send was queued. Such a send is
            // answered with 0, as an unanswered one would leave its sender blocked.
            alive = r.threadId == m_threadId;
            proc = r.proc;
        });
        if (!alive) {
            sent->Complete(0);
            continue;
        }
        sent->Complete(CallWindowProcW(proc, sent->hwnd, sent->message, sent->wParam, sent->ProcedureLParam()));
    }
}

bool ThreadQueue::TakePosted(HWND hwnd, UINT filterMin, UINT filterMax, bool remove, MSG* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_posted.begin(), m_posted.end(),
                                 [&](const MSG& m) { return Matches(m, hwnd, filterMin, filterMax); });
    if (it == m_posted.end()) return false;
    *out = *it;
    if (remove) m_posted.erase(it);
    return true;
}

bool ThreadQueue::HasSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_sent.empty();
}

size_t ThreadQueue::SentCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent.size();
}

bool ThreadQueue::HasPosted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_posted.empty();
}

void ThreadQueue::SetQuit(int exitCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Quit is a flag beside the posted messages, so a second call just replaces the exit code.
    m_quit = true;
    m_quitCode = exitCode;
}

bool ThreadQueue::TakeQuit(bool remove, int* exitCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_quit) return false;
    *exitCode = m_quitCode;
    if (remove) m_quit = false;
    return true;
}

void ThreadQueue::DropWindow(HWND hwnd) {
    std::vector<std::shared_ptr<SentMessage>> doomed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            if ((*it)->hwnd != hwnd) {
                ++it;
                continue;
            }
            // Collected under the lock and answered after it, since Complete may need this same
            // mutex when the sender is this thread.
            doomed.push_back(std::move(*it));
            it = m_sent.erase(it);
        }
    }
    for (const auto& s : doomed) s->Complete(0);
}

void ThreadQueue::WaitForAnswer(SentMessage& sent) {
    while (!sent.done) {
        // Prevents a deadlock: if A sends to B and B's procedure sends back to A, A must run that
        // send before B can answer.
        ServeSent();
        std::unique_lock<std::mutex> lock(m_mutex);
        // Testing m_sent as well catches a send that came in between ServeSent and taking the
        // lock.
        m_cond.wait(lock, [&] { return sent.done.load() || !m_sent.empty(); });
    }
}

void ThreadQueue::Iterate(bool mayBlock) { g_main_context_iteration(m_context, mayBlock ? TRUE : FALSE); }

bool ThreadQueue::IterateFor(DWORD ms) {
    bool timedOut = false;
    GSource* timeout = g_timeout_source_new(ms);
    g_source_set_callback(
        timeout,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    g_source_attach(timeout, m_context);
    // Another source may end the iteration early, in which case the result is false. The timeout
    // source is destroyed before returning because its callback writes to a local variable.
    g_main_context_iteration(m_context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    return timedOut;
}

bool ThreadQueue::SourcePrepare(int* timeout) {
    if (m_yieldNext) {
        // Not ready this time, but the poll must not block while sends wait.
        m_yieldNext = false;
        // Remembered for SourceCheck, which GLib calls later in the same iteration and which would
        // otherwise report the waiting sends as ready. The following iteration finds m_yieldNext
        // cleared and serves them.
        m_yielding = true;
        *timeout = 0;
        return false;
    }
    m_yielding = false;
    *timeout = -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_sent.empty() || m_postSeq != m_seenSeq;
}

bool ThreadQueue::SourceCheck() {
    if (m_yielding) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_sent.empty() || m_postSeq != m_seenSeq;
}

void ThreadQueue::SourceDispatched() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Done before ServeSent, so a message posted by a procedure it runs raises m_postSeq again
        // and makes the source ready once more.
        m_seenSeq = m_postSeq;  // posts only end the wait; GetMessageW takes them
    }
    ServeSent();
    m_yieldNext = HasSent();
}

}  // namespace win32
