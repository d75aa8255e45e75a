/*
 * Checks that usage events are handed to the statistics library on another thread, without loss
 * and in order. The fake library can be held, which stops a delivery midway, so a test can look at
 * the queue while an event is under way and then release it. Some tests use the shared queue
 * through SendFinishedFileUsage, the others a queue of their own.
 */
#include "CStatisticsQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FakeStatistics.h"
#include "UsageStatistics.h"

using services_testing::FakeAccountStatistics;
using services_testing::FakeServerConfig;
using services_testing::SentEvent;

namespace {

class CStatisticsQueueThreadTest : public ::testing::Test {
protected:
    // The order matters. A held library would keep Drain waiting, so it is released first. Drain
    // then makes sure that no queued event still points at m_statistics, which dies with the
    // fixture, before the interfaces are reset.
    void TearDown() override {
        m_statistics.Release();
        CStatisticsQueue::Instance().Drain();
        ResetStatisticsInterfacesForTesting();
    }

    FakeServerConfig m_config;
    FakeAccountStatistics m_statistics;
};

TEST_F(CStatisticsQueueThreadTest, AUsageEventReturnsWhileTheLibraryIsStillDeliveringTheFirst) {
    SetStatisticsInterfacesForTesting(&m_config, &m_statistics);
    // Must come before the first event, or that event could be delivered before the checks below.
    m_statistics.Hold();
    for (int i = 0; i < 3; ++i) {
        // Events 0 and 2 succeed and give result "1". Event 1 fails with code 1 and text "e",
        // which gives the cause "1 e", so the three can be told apart.
        SendFinishedFileUsage({L"PDF_compression", L"pdf", L"pdf", i != 1, i, L"e"});
    }
    // All three calls came back while the library holds on to the first event.
    m_statistics.WaitForEntered(1);
    EXPECT_TRUE(m_statistics.Sent().empty());
    // The event being delivered still counts as pending: one in the library's hands and two
    // waiting.
    EXPECT_EQ(CStatisticsQueue::Instance().Pending(), 3u);
    m_statistics.Release();
    CStatisticsQueue::Instance().Drain();
    const std::vector<SentEvent> sent = m_statistics.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(m_statistics.GaveUp());
    // In the order they were sent.
    EXPECT_NE(sent[0].json.find(L"\"result\":\"1\""), std::wstring::npos);
    EXPECT_NE(sent[1].json.find(L"\"cause\":\"1 e\""), std::wstring::npos);
    EXPECT_NE(sent[2].json.find(L"\"result\":\"1\""), std::wstring::npos);
    EXPECT_EQ(CStatisticsQueue::Instance().Pending(), 0u);
}

TEST_F(CStatisticsQueueThreadTest, EventsFromSeveralThreadsArriveOnceEachAndInTheirThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    CStatisticsQueue queue;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&queue, this, t] {
            // The code carries the thread's number and the text its running index, so the order
            // can be checked for each sender.
            for (int i = 0; i < kEach; ++i) queue.Post(&m_statistics, std::to_wstring(t), std::to_wstring(i));
        });
    }
    for (auto& sender : senders) sender.join();
    queue.Drain();
    const std::vector<SentEvent> sent = m_statistics.Sent();
    ASSERT_EQ(sent.size(), static_cast<size_t>(kThreads * kEach));
    // Holds the index expected next from each thread. Events of different threads may mix freely,
    // but a lost, doubled or swapped one breaks its own thread's count.
    std::vector<int> next(kThreads, 0);
    for (const SentEvent& event : sent) {
        const int t = std::stoi(event.code);
        EXPECT_EQ(std::stoi(event.json), next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST_F(CStatisticsQueueThreadTest, DrainWaitsForTheEventInTheLibrarysHands) {
    CStatisticsQueue queue;
    m_statistics.Hold();
    queue.Post(&m_statistics, L"1", L"{}");
    // Drain blocks this thread while the library is held, so another one has to do the release,
    // and only after the delivery has begun.
    std::thread releaser([this] {
        m_statistics.WaitForEntered(1);
        m_statistics.Release();
    });
    queue.Drain();
    EXPECT_EQ(m_statistics.Sent().size(), 1u);
    // Destroying a std::thread that was not joined ends the program.
    releaser.join();
}

TEST_F(CStatisticsQueueThreadTest, StoppingDeliversWhatWasQueued) {
    auto queue = std::make_unique<CStatisticsQueue>();
    m_statistics.Hold();
    for (int i = 0; i < 5; ++i) queue->Post(&m_statistics, L"1", std::to_wstring(i));
    std::thread releaser([this] {
        m_statistics.WaitForEntered(1);
        m_statistics.Release();
    });
    // Up to four events are still waiting behind the held one, and stopping must deliver them
    // rather than drop them.
    queue->StopForTesting();
    releaser.join();
    EXPECT_EQ(m_statistics.Sent().size(), 5u);
    queue->Post(&m_statistics, L"1", L"after a test stop the queue starts again");
    queue.reset();  // the destructor delivers it too
    EXPECT_EQ(m_statistics.Sent().size(), 6u);
    queue = std::make_unique<CStatisticsQueue>();
    queue->Post(nullptr, L"1", L"no target");
    // An event without a target is not queued, so there is nothing to wait for.
    EXPECT_EQ(queue->Pending(), 0u);
}

}  // namespace
