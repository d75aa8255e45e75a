#pragma once
// Hands statistics events to the account library's statistics interface on a thread of its
// own, one at a time in the order they were posted, so a slow library never holds up the
// sender: the pages send from the UI thread while a worker waits for them.
// One per process through Instance(); every member is safe from any thread. The thread starts
// with the first event and ends with the object (or StopForTesting).

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class IAccountStatistics;

class CStatisticsQueue {
public:
    static CStatisticsQueue& Instance();

    CStatisticsQueue() = default;
    // Delivers what is still queued, then ends the thread; later events are dropped.
    ~CStatisticsQueue();
    CStatisticsQueue(const CStatisticsQueue&) = delete;
    CStatisticsQueue& operator=(const CStatisticsQueue&) = delete;

    // Queues Send(code, json) on `target`, which must live until the event is delivered (see
    // Drain); returns at once. Dropped for a null target and while the queue is being stopped.
    void Post(IAccountStatistics* target, std::wstring code, std::wstring json);
    // Returns once every event posted before the call has been handed over. The account
    // library's shut-down calls it before the statistics interface goes away.
    void Drain();
    // Events posted and not yet handed over (the one being handed over included).
    size_t Pending() const;
    // Tests: drains and ends the thread; a later Post starts a new one.
    void StopForTesting();

private:
    struct Event {
        IAccountStatistics* target;
        std::wstring code;
        std::wstring json;
    };

    void Run();
    void Stop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // an event came, or stop
    std::condition_variable m_drained;  // the queue ran empty with nothing in hand
    std::deque<Event> m_events;
    bool m_delivering = false;
    bool m_stop = false;
    std::thread m_thread;
};
