#pragma once
// The messages outstanding for one handler id of the UI-thread dispatcher: registered by key,
// run at most once, then completed (removed and freed).
//
// Thread-safe. Its lock guards only the map and is never held while a message runs; the
// dispatcher's lock may be held when it is taken, never the other way round.

#include <map>
#include <memory>
#include <mutex>

#include "DispatcherMessage.h"

class DispatcherHandler {
public:
    explicit DispatcherHandler(int id) : m_id(id) {}

    int Id() const { return m_id; }

    // Takes `message` as outstanding under its key and returns the pointer to dispatch. Null
    // (the message is freed) when it names another handler id or its key is outstanding.
    DispatcherMessage* AddMessage(std::unique_ptr<DispatcherMessage> message);
    // Removes and frees the message outstanding under `key`; true.
    bool Complete(int key);
    bool IsOutstanding(int key) const;
    // The outstanding message `message` points to, or null. Compares addresses only, so a
    // stale or forged pointer is never dereferenced.
    std::shared_ptr<DispatcherMessage> FindOutstanding(const DispatcherMessage* message) const;
    // Runs `message` when it is outstanding here, then completes it. False when not run.
    bool RunOutstanding(const DispatcherMessage* message);

private:
    const int m_id;
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<DispatcherMessage>> m_outstanding;  // key -> message
};
