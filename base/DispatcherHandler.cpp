/*
 * Owns messages by key while raw pointers to them travel through the dispatcher. AddMessage hands
 * out such a pointer, and RunOutstanding accepts it back only if the map still holds that address.
 * Shared ownership lets a message finish running even if Complete drops its key meanwhile.
 */
#include "DispatcherHandler.h"

#include <algorithm>

DispatcherMessage* DispatcherHandler::AddMessage(std::unique_ptr<DispatcherMessage> message) {
    if (!message || message->HandlerId() != m_id) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second message under an outstanding key would free the first while it may be queued
    // or running.
    if (m_outstanding.count(message->Key()) != 0) return nullptr;
    // Taken before the move, since message no longer points to anything once the map's pointer
    // owns the object.
    DispatcherMessage* const raw = message.get();
    m_outstanding.emplace(raw->Key(), std::shared_ptr<DispatcherMessage>(std::move(message)));
    return raw;
}

bool DispatcherHandler::Complete(int key) {
    std::shared_ptr<DispatcherMessage> doomed;  // freed after the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_outstanding.find(key);
    if (it != m_outstanding.end()) {
        doomed = std::move(it->second);
        m_outstanding.erase(it);
    }
    return true;
}

bool DispatcherHandler::IsOutstanding(int key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding.count(key) != 0;
}

std::shared_ptr<DispatcherMessage> DispatcherHandler::FindOutstanding(const DispatcherMessage* message) const {
    if (message == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A scan of the values, because reading the key from the given pointer would touch memory that
    // may already be freed.
    const auto it = std::find_if(m_outstanding.begin(), m_outstanding.end(),
                                 [&](const auto& entry) { return entry.second.get() == message; });
    return it == m_outstanding.end() ? nullptr : it->second;
}

bool DispatcherHandler::RunOutstanding(const DispatcherMessage* message) {
    const std::shared_ptr<DispatcherMessage> found = FindOutstanding(message);
    if (!found) return false;
    // Runs without the lock, so the called code may add or complete messages on this handler.
    found->Invoke();
    std::shared_ptr<DispatcherMessage> doomed;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Complete only this message: the key may have been completed and reused meanwhile.
    const auto it = m_outstanding.find(found->Key());
    if (it != m_outstanding.end() && it->second == found) {
        doomed = std::move(it->second);
        m_outstanding.erase(it);
    }
    return true;
}
