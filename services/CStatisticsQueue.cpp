/*
 * Passes events from any number of posting threads to one worker, which sends them in order. One
 * mutex guards the deque, both flags and the thread object; m_wake rouses the worker and m_drained
 * those waiting in Drain.
 */
#include "CStatisticsQueue.h"

#include <utility>

#include "vip.h"

CStatisticsQueue& CStatisticsQueue::Instance() {
    static CStatisticsQueue queue;
    return queue;
}

CStatisticsQueue::~CStatisticsQueue() { Stop(); }

void CStatisticsQueue::Post(IAccountStatistics* target, std::wstring code, std::wstring json) {
    if (target == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;  // shutting down: the library may be gone soon
        m_events.push_back(Event{target, std::move(code), std::move(json)});
        // Checked under the lock, so two first posts start one thread.
        if (!m_thread.joinable()) {
            m_thread = std::thread(&CStatisticsQueue::Run, this);
        }
    }
    m_wake.notify_one();
}

void CStatisticsQueue::Drain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Events posted during the wait are waited for as well.
    m_drained.wait(lock, [this] { return m_events.empty() && !m_delivering; });
}

size_t CStatisticsQueue::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size() + (m_delivering ? 1 : 0);
}

void CStatisticsQueue::StopForTesting() {
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
}

void CStatisticsQueue::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Moved out under the lock but joined after it, because Run needs the mutex to finish.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
}

void CStatisticsQueue::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_events.empty(); });
        // A stop still delivers what was posted before it.
        if (m_events.empty()) break;
        Event event = std::move(m_events.front());
        m_events.pop_front();
        // Set before unlocking, or Drain could take the emptied deque for finished while Send
        // still runs.
        m_delivering = true;
        lock.unlock();
        event.target->Send(event.code.c_str(), event.json.c_str());
        lock.lock();
        m_delivering = false;
        if (m_events.empty()) m_drained.notify_all();
    }
    m_drained.notify_all();
}
