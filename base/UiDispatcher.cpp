/*
 * Looks up the handler and its message under one mutex, then sends, posts or runs the message
 * after releasing it. While no target window is set, asynchronous messages gather in the queue as
 * bare pointers; FlushQueued later checks each against its handler and passes it through Dispatch
 * again, which then finds the window. SetTargetWindow therefore has to come before FlushQueued.
 */
#include "UiDispatcher.h"

#include <utility>

namespace {

constexpr DWORD kWindowPollMs = 100;

}  // namespace

UiDispatcher& UiDispatcher::Instance() {
    static UiDispatcher dispatcher;
    return dispatcher;
}

UiDispatcher::UiDispatcher() : m_uiThreadId(GetCurrentThreadId()) {}

// Only stores the window; queued messages stay where they are until FlushQueued is called.
void UiDispatcher::SetTargetWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = hwnd;
}

HWND UiDispatcher::GetTargetWindow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

std::shared_ptr<DispatcherHandler> UiDispatcher::RegisterHandler(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handlers.count(id) != 0) return nullptr;
    auto handler = std::make_shared<DispatcherHandler>(id);
    m_handlers.emplace(id, handler);
    return handler;
}

bool UiDispatcher::UnregisterHandler(int id) {
    std::shared_ptr<DispatcherHandler> doomed;  // freed after the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end()) return false;
    doomed = std::move(it->second);
    m_handlers.erase(it);
    return true;
}

// The caller gets shared ownership, so the handler survives an UnregisterHandler on another thread
// while it is in use.
std::shared_ptr<DispatcherHandler> UiDispatcher::FindHandler(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_handlers.find(id);
    return it == m_handlers.end() ? nullptr : it->second;
}

void UiDispatcher::Dispatch(int handlerId, DispatcherMessage* message, bool synchronous) {
    HWND window = nullptr;
    std::shared_ptr<DispatcherHandler> handler;
    bool onUiThread = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        onUiThread = GetCurrentThreadId() == m_uiThreadId;
        const auto it = m_handlers.find(handlerId);
        if (it == m_handlers.end()) return;
        handler = it->second;
        // Only a message the handler still holds is ever read.
        const auto held = handler->FindOutstanding(message);
        if (!held) return;
        // This test and the queue insert share one lock with the swap in FlushQueued, so a message
        // is either queued before the swap or sees the window.
        window = m_target;
        if (window == nullptr && !synchronous) {
            // Replaced messages stay outstanding at their handler, which frees them.
            m_queue[handlerId][held->Key()] = message;
            return;
        }
    }
    const LPARAM lParam = reinterpret_cast<LPARAM>(message);
    if (window != nullptr) {
        // SendMessageW returns after the window has processed the message, PostMessageW as soon as
        // it is in the window's message queue.
        if (synchronous) {
            SendMessageW(window, kUiDispatcherMessage, static_cast<WPARAM>(handlerId), lParam);
        } else {
            PostMessageW(window, kUiDispatcherMessage, static_cast<WPARAM>(handlerId), lParam);
        }
        return;
    }
    // Entering the wait below would stall the UI thread itself, so the message runs right here.
    if (onUiThread) {
        handler->RunOutstanding(message);
        return;
    }
    // A worker waits for the main window, then for the UI thread to run the message.
    for (;;) {
        Sleep(kWindowPollMs);
        window = GetTargetWindow();
        if (window != nullptr) break;
    }
    SendMessageW(window, kUiDispatcherMessage, static_cast<WPARAM>(handlerId), lParam);
}

void UiDispatcher::FlushQueued() {
    std::map<int, std::map<int, DispatcherMessage*>> queued;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_target == nullptr) return;
        // Taking the whole queue out lets Dispatch lock the mutex again below; std::mutex is not
        // recursive.
        queued.swap(m_queue);
    }
    for (const auto& [handlerId, messages] : queued) {
        const auto handler = FindHandler(handlerId);
        if (!handler) continue;
        for (const auto& [key, message] : messages) {
            const auto held = handler->FindOutstanding(message);
            if (!held) continue;
            Dispatch(handlerId, message, held->IsSynchronous());
        }
    }
}

void UiDispatcher::ResetForTesting() {
    // Declared ahead of the lock: locals are destroyed in reverse order, so the handlers go after
    // the mutex is released.
    std::map<int, std::shared_ptr<DispatcherHandler>> doomed;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uiThreadId = GetCurrentThreadId();
    m_target = nullptr;
    m_queue.clear();
    doomed.swap(m_handlers);
}
