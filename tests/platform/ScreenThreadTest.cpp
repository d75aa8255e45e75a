/*
 * Races three worker threads that read the work area through SystemParametersInfoW against the
 * main thread, which swaps two fixed screens 2000 times. Each worker counts answers that match
 * neither screen in a shared atomic counter, and the test passes when that counter is still zero.
 * A second atomic flag ends the worker loops.
 */
#include "Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FixedScreen.h"

// Workers place windows while the UI thread installs another screen (a display change): every
// answer comes whole from one screen or the other.
TEST(ScreenThreadTest, AnswersStayWholeWhileTheScreenIsReplaced) {
    const RECT wide{0, 0, 1920, 1080};
    const RECT small{0, 0, 1280, 1024};
    const auto wideScreen = std::make_shared<win32::FixedScreen>(
        std::vector<win32::MonitorDesc>{win32::MonitorDesc{wide, wide, 96, true}});
    const auto smallScreen = std::make_shared<win32::FixedScreen>(
        std::vector<win32::MonitorDesc>{win32::MonitorDesc{small, small, 144, true}});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                RECT work{};
                SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
                // Both edges are tested as a pair, because 1920 with 1024 would mean one edge from
                // each screen.
                const bool whole =
                    (work.right == 1920 && work.bottom == 1080) || (work.right == 1280 && work.bottom == 1024);
                if (!whole) ++torn;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        win32::SetScreen(i % 2 == 0 ? std::shared_ptr<win32::IScreen>(smallScreen) : wideScreen);
    }
    stop = true;
    for (auto& w : workers) w.join();
    // Comes after the joins, so no worker is still querying when the installed screen is dropped.
    win32::SetScreen(nullptr);
    EXPECT_EQ(torn.load(), 0);
}
