#pragma once
// Runs calls on the UI thread: a caller on any thread hands the dispatcher a message of a
// registered handler, and the message travels to the main window as message 31027 (wParam:
// handler id, lParam: the message) and runs there, or waits in a queue until the main window
// exists. The main window's creation sets the target window; every window of the common base
// flushes the queue at WM_INITDIALOG and runs 31027 when it is the target window:
//
//     if (hwnd == UiDispatcher::Instance().GetTargetWindow())
//         if (auto handler = UiDispatcher::Instance().FindHandler(int(wParam)))
//             handler->RunOutstanding(reinterpret_cast<DispatcherMessage*>(lParam));
//     return 0;
//
// Process-wide singleton. Lock order: the dispatcher's lock, then a handler's lock; neither is
// held while a message is posted, sent or run.

#include <map>
#include <memory>
#include <mutex>

#include "DispatcherHandler.h"
#include "DispatcherMessage.h"
#include "WinUser.h"

constexpr UINT kUiDispatcherMessage = 31027;

class UiDispatcher {
public:
    // Made on first use; the thread that first asks is taken as the UI thread.
    static UiDispatcher& Instance();

    // Set by the main window's creation, before it sends itself WM_INITDIALOG.
    void SetTargetWindow(HWND hwnd);
    HWND GetTargetWindow() const;

    // Enters a handler under `id` and returns it; null when the id is taken.
    std::shared_ptr<DispatcherHandler> RegisterHandler(int id);
    // Forgets the handler; its outstanding messages are freed without running.
    bool UnregisterHandler(int id);
    std::shared_ptr<DispatcherHandler> FindHandler(int id) const;

    // Carries `message` (outstanding at handler `handlerId`) to the UI thread: posted or sent
    // as 31027 when the window is known; queued (asynchronous), run at once (synchronous on the
    // UI thread) or waited for (synchronous elsewhere: every 100 ms until the window exists,
    // then sent) when it is not. A pointer that is not an outstanding message of that handler
    // is ignored without being read.
    void Dispatch(int handlerId, DispatcherMessage* message, bool synchronous);
    // With a target window: dispatches the queued messages in ascending handler id and key
    // order with their own synchronous flags; those of unregistered handlers are dropped.
    void FlushQueued();

    // Tests: forgets window, queue and handlers; the calling thread becomes the UI thread.
    void ResetForTesting();

private:
    UiDispatcher();

    mutable std::mutex m_mutex;
    DWORD m_uiThreadId;
    HWND m_target = nullptr;
    std::map<int, std::map<int, DispatcherMessage*>> m_queue;  // handler id -> key -> message
    std::map<int, std::shared_ptr<DispatcherHandler>> m_handlers;
};
