/*
 * Compares the three DPI queries on a screen whose two monitors have different DPIs, so the value
 * shows which monitor an answer came from. It also covers null windows and null outputs, and the
 * swapping of the global query object that GetDpiQueries hands out. That object is shared by the
 * tests, so the fixture resets it after each one.
 */
#include "DpiQueries.h"

#include <gtest/gtest.h>

#include "FakeDpiQueries.h"
#include "ScopedScreen.h"
#include "TestWindow.h"

using testing_support::ScopedScreen;

namespace {

class DpiQueriesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so an installed fake cannot reach the next
    // test.
    void TearDown() override { SetDpiQueriesForTesting(nullptr); }
    // The primary monitor at 120 DPI, the side one at 144.
    ScopedScreen screen{ScopedScreen::SideBySide(120)};
};

}  // namespace

TEST_F(DpiQueriesTest, SystemAnswersComeFromTheWindowsMonitorAndThePrimaryOne) {
    // The caps value stays 120 wherever the window is, while the other two queries follow the
    // window to the side monitor's 144.
    const struct {
        const char* what;
        RECT window;
        UINT monitor, window_, caps;
    } kCases[] = {
        {"on the primary", {100, 100, 400, 300}, 120, 120, 120},
        {"on the side monitor", {2000, 100, 2300, 300}, 144, 144, 120},
        {"straddling, more on the side one", {1800, 100, 2100, 300}, 144, 144, 120},
        {"off every monitor, nearest the side one", {4000, 100, 4300, 300}, 144, 144, 120},
    };
    testing_support::TestWindow window;
    const IDpiQueries& queries = GetDpiQueries();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const RECT& r = c.window;
        ::SetWindowPos(window.Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        UINT dpi = 0;
        ASSERT_TRUE(queries.GetDpiForMonitor(window.Handle(), &dpi));
        EXPECT_EQ(dpi, c.monitor);
        ASSERT_TRUE(queries.GetDpiForWindow(window.Handle(), &dpi));
        EXPECT_EQ(dpi, c.window_);
        EXPECT_EQ(queries.GetDeviceCapsDpi(window.Handle()), static_cast<int>(c.caps));
    }
}

TEST_F(DpiQueriesTest, DeadWindowGetsZeroFromTheWindowQueryAndThePrimaryFromTheMonitorOne) {
    const IDpiQueries& queries = GetDpiQueries();
    // Starts at 1, so the 0 expected below must have been written by the query. The call still
    // returns true, so a caller has to look at the value as well.
    UINT dpi = 1;
    ASSERT_TRUE(queries.GetDpiForWindow(nullptr, &dpi));
    EXPECT_EQ(dpi, 0u);
    ASSERT_TRUE(queries.GetDpiForMonitor(nullptr, &dpi));  // no rectangle: the corner at 0, 0
    EXPECT_EQ(dpi, 120u);
    EXPECT_FALSE(queries.GetDpiForWindow(nullptr, nullptr));
    EXPECT_FALSE(queries.GetDpiForMonitor(nullptr, nullptr));
}

TEST_F(DpiQueriesTest, InstalledQueriesReplaceTheSystemOnesUntilReset) {
    // 192 is neither monitor's DPI (120 or 144), so it can only come from the fake.
    SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(192));
    UINT dpi = 0;
    ASSERT_TRUE(GetDpiQueries().GetDpiForWindow(nullptr, &dpi));
    EXPECT_EQ(dpi, 192u);
    SetDpiQueriesForTesting(nullptr);
    testing_support::TestWindow window;
    ASSERT_TRUE(GetDpiQueries().GetDpiForWindow(window.Handle(), &dpi));
    EXPECT_EQ(dpi, 120u);  // at 0, 0: the primary monitor
}
