/*
 * Races six threads over one process handle, again with a new child in each round, and compares
 * what they saw after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FileApi.h"
#include "ProcessApi.h"

// Several threads wait on one child, poll its exit code and kill it at once: it is reaped once,
// and everyone sees the same end.
TEST(ProcessApiThreadTest, ConcurrentWaitsKillsAndQueriesAgreeOnOneEnd) {
    // Repeated because the order in which the threads run differs from round to round.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessArgvW(L"/bin/sleep", {L"100000"}, &startup, &info));
        std::atomic<int> signalled{0};
        std::atomic<int> killsDelivered{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                // Threads 0, 2 and 4 kill. One that comes after the end is refused, so between one
                // and three kills count as delivered.
                if (t % 2 == 0 && TerminateProcess(info.hProcess, 9)) ++killsDelivered;
                DWORD code = 0;
                // The code is not checked here: it may be STILL_ACTIVE or already 9.
                GetExitCodeProcess(info.hProcess, &code);
                if (WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0) ++signalled;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(signalled, 6);
        EXPECT_GE(killsDelivered, 1);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(code, 9u);
        EXPECT_TRUE(CloseHandle(info.hProcess));
    }
}
