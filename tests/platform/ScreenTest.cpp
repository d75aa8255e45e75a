/*
 * Checks the monitor functions against screens set up by the tests: which monitor a rectangle,
 * point or window belongs to, and the size, work area and DPI reported for it. ScreenTest installs
 * a primary monitor with a second one to its right, and Which turns a returned handle into a
 * letter so that the tables stay readable. The ScreenDefaultTest cases cover the fallbacks
 * instead: no screen set, a screen with no monitors, and one where none is marked primary.
 */
#include "Screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CRect.h"
#include "FixedScreen.h"
#include "ScopedScreen.h"
#include "TestWindow.h"

using SOUI::CRect;
using testing_support::ScopedScreen;

namespace {

// 'P' primary, 'S' side monitor, '-' none: by the monitor's rectangle, as a caller sees it.
char Which(HMONITOR monitor) {
    MONITORINFO info{};
    // The size must be filled in before the call, or it is refused. A null handle fails as well,
    // which is how '-' comes about.
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return '-';
    if (CRect(info.rcMonitor) == CRect(testing_support::kPrimaryRect)) return 'P';
    if (CRect(info.rcMonitor) == CRect(testing_support::kSideRect)) return 'S';
    // A monitor with an unexpected rectangle gets a letter that no table contains, so the
    // comparison fails visibly.
    return '?';
}

class ScreenTest : public ::testing::Test {
protected:
    // Made anew for each test. The primary covers 1920x1080 from the origin, and the side monitor
    // starts at x 1920 and ends before x 3200.
    ScopedScreen screen{ScopedScreen::SideBySide()};
};

}  // namespace

TEST_F(ScreenTest, RectanglesGoToTheMonitorHoldingMostOfThemElseByTheFlag) {
    // The three letters are the answers for the flags NULL, PRIMARY and NEAREST. With the border
    // at x 1920, 1800 to 2100 puts 120 px on the primary and 180 on the side monitor, while 1700
    // to 2000 puts 220 on the primary and 80 on the side. The flag matters when a rectangle
    // touches no monitor. An empty rectangle has no area to compare, so its corner is treated as a
    // point.
    const struct {
        const char* what;
        RECT rect;
        char null, primary, nearest;
    } kCases[] = {
        {"inside the primary", {100, 100, 300, 300}, 'P', 'P', 'P'},
        {"inside the side one", {2000, 100, 2300, 300}, 'S', 'S', 'S'},
        {"straddling, more on the side one", {1800, 100, 2100, 300}, 'S', 'S', 'S'},
        {"straddling, more on the primary", {1700, 100, 2000, 300}, 'P', 'P', 'P'},
        {"right of everything", {4000, 100, 4100, 200}, '-', 'P', 'S'},
        {"left of everything", {-500, 100, -400, 200}, '-', 'P', 'P'},
        {"below the side one, nearer to it", {2500, 1500, 2600, 1600}, '-', 'P', 'S'},
        {"below the primary's corner", {1800, 1200, 1900, 1300}, '-', 'P', 'P'},
        {"empty, its corner on the side one", {2000, 500, 2000, 500}, 'S', 'S', 'S'},
        {"empty, its corner off every monitor", {3300, 10, 3300, 10}, '-', 'P', 'S'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Which(MonitorFromRect(&c.rect, MONITOR_DEFAULTTONULL)), c.null);
        EXPECT_EQ(Which(MonitorFromRect(&c.rect, MONITOR_DEFAULTTOPRIMARY)), c.primary);
        EXPECT_EQ(Which(MonitorFromRect(&c.rect, MONITOR_DEFAULTTONEAREST)), c.nearest);
    }
    // A null rectangle gives null, even with the nearest flag.
    EXPECT_EQ(MonitorFromRect(nullptr, MONITOR_DEFAULTTONEAREST), nullptr);
}

TEST_F(ScreenTest, PointsGoToTheMonitorHoldingThemElseByTheFlag) {
    // At {2500, 1050} the height still lies within the primary's 1080 rows, but the primary's edge
    // is 580 px to the left and the side monitor ends just above, so the side one is nearest.
    const struct {
        POINT pt;
        char null, primary, nearest;
    } kCases[] = {
        {{0, 0}, 'P', 'P', 'P'},
        {{1919, 1079}, 'P', 'P', 'P'},
        {{1920, 0}, 'S', 'S', 'S'},  // right and bottom edges are not part of a monitor
        {{3199, 1023}, 'S', 'S', 'S'},
        {{3200, 500}, '-', 'P', 'S'},
        {{2500, 1050}, '-', 'P', 'S'},  // below the side monitor, beside the primary's bottom
        {{5000, 500}, '-', 'P', 'S'},
        {{-1, -1}, '-', 'P', 'P'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.pt.x) + "," + std::to_string(c.pt.y));
        EXPECT_EQ(Which(MonitorFromPoint(c.pt, MONITOR_DEFAULTTONULL)), c.null);
        EXPECT_EQ(Which(MonitorFromPoint(c.pt, MONITOR_DEFAULTTOPRIMARY)), c.primary);
        EXPECT_EQ(Which(MonitorFromPoint(c.pt, MONITOR_DEFAULTTONEAREST)), c.nearest);
    }
}

TEST_F(ScreenTest, WindowsGoByTheirRectangleAndDeadOnesToThePrimaryOrNone) {
    HWND dead = nullptr;
    {
        testing_support::TestWindow gone;
        // The handle outlives its window, which is destroyed at the end of the block.
        dead = gone.Handle();
    }
    testing_support::TestWindow window;
    ::SetWindowPos(window.Handle(), nullptr, 1800, 100, 300, 200, SWP_NOZORDER);  // 120 px left, 180 right
    // The window runs from x 1800 to 2100, so its larger part is on the side monitor.
    EXPECT_EQ(Which(MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTONULL)), 'S');
    // A dead window has no rectangle to measure from, so nearest falls back to the primary, and
    // the NULL flag gives null.
    EXPECT_EQ(Which(MonitorFromWindow(dead, MONITOR_DEFAULTTONEAREST)), 'P');
    EXPECT_EQ(Which(MonitorFromWindow(dead, MONITOR_DEFAULTTOPRIMARY)), 'P');
    EXPECT_EQ(MonitorFromWindow(dead, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(Which(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTONULL)), 'P');

    EXPECT_EQ(CRect(win32::GetWorkAreaForWindow(window.Handle())), CRect(testing_support::kSideWork));
    // With no usable window, null or dead, the primary's work area is the answer.
    EXPECT_EQ(CRect(win32::GetWorkAreaForWindow(nullptr)), CRect(testing_support::kPrimaryWork));
    EXPECT_EQ(CRect(win32::GetWorkAreaForWindow(dead)), CRect(testing_support::kPrimaryWork));
}

TEST_F(ScreenTest, MonitorInfoGivesRectangleWorkAreaAndThePrimaryFlag) {
    const struct {
        POINT on;
        RECT monitor, work;
        DWORD flags;
    } kCases[] = {
        {{10, 10}, testing_support::kPrimaryRect, testing_support::kPrimaryWork, MONITORINFOF_PRIMARY},
        {{2000, 10}, testing_support::kSideRect, testing_support::kSideWork, 0},
    };
    for (const auto& c : kCases) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(c.on, MONITOR_DEFAULTTONULL), &info));
        EXPECT_EQ(CRect(info.rcMonitor), CRect(c.monitor));
        EXPECT_EQ(CRect(info.rcWork), CRect(c.work));
        EXPECT_EQ(info.dwFlags, c.flags);
    }
}

TEST_F(ScreenTest, MonitorInfoRefusesBadHandlesAndSizes) {
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    // One byte short of the structure is enough to be refused.
    info.cbSize = sizeof(info) - 1;
    EXPECT_FALSE(GetMonitorInfoW(primary, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetMonitorInfoW(primary, nullptr));
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A handle need not be null to be invalid: this one stands for no monitor.
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(uintptr_t{3}), &info));  // two monitors only
}

TEST_F(ScreenTest, WorkAreaAndScreenSizeAreThePrimaryMonitors) {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(CRect(work), CRect(testing_support::kPrimaryWork));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoW(0x0031, 0, &work, 0));  // another action is not kept

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
    RECT desktop{};
    // The desktop window spans the primary monitor and not the two together.
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(CRect(desktop), CRect(testing_support::kPrimaryRect));
}

TEST_F(ScreenTest, DpiComesFromTheMonitorOfTheWindow) {
    UINT x = 0, y = 0;
    const HMONITOR side = MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL);
    EXPECT_EQ(GetDpiForMonitor(side, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, testing_support::kSideDpi);
    EXPECT_EQ(y, testing_support::kSideDpi);
    // The next three calls spoil one argument each: the monitor, the DPI type, and an output
    // pointer.
    EXPECT_EQ(GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(side, static_cast<MONITOR_DPI_TYPE>(3), &x, &y), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(side, MDT_EFFECTIVE_DPI, nullptr, &y), E_INVALIDARG);

    testing_support::TestWindow window;
    ::SetWindowPos(window.Handle(), nullptr, 2000, 100, 300, 200, SWP_NOZORDER);
    // The DPI follows the window's current position; after the move back to x 100 the primary's
    // value is returned.
    EXPECT_EQ(GetDpiForWindow(window.Handle()), testing_support::kSideDpi);
    ::SetWindowPos(window.Handle(), nullptr, 100, 100, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(GetDpiForWindow(window.Handle()), testing_support::kPrimaryDpi);
    EXPECT_EQ(GetDpiForWindow(nullptr), 0u);
}

TEST(ScreenDefaultTest, HeadlessScreenIsOneFullHdMonitorAtNinetySixDpi) {
    // Clears the installed screen, so the built-in default answers; this is why the test does not
    // use the ScreenTest fixture.
    win32::SetScreen(nullptr);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(CRect(work), CRect(0, 0, 1920, 1080));
    const HMONITOR only = MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONEAREST);
    // A point far outside leads to the same handle as the origin, as there is one monitor to
    // choose from.
    EXPECT_EQ(only, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
    UINT x = 0, y = 0;
    EXPECT_EQ(GetDpiForMonitor(only, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, 96u);
}

TEST(ScreenDefaultTest, ScreenWithoutMonitorsAnswersAsTheHeadlessOne) {
    // A display between two configurations may list no monitor for a moment.
    ScopedScreen none{{}};
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // The nearest lookup must still yield a usable handle although the list is empty.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{-50, -50}, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
}

TEST(ScreenDefaultTest, FirstMonitorIsPrimaryWhenNoneIsMarked) {
    using testing_support::kPrimaryRect, testing_support::kPrimaryWork;
    using testing_support::kSideRect, testing_support::kSideWork;
    // The side monitor is listed first and neither entry is flagged, so the position in the list
    // decides. Its work area, and not that of the monitor at the origin, is expected below.
    ScopedScreen unmarked{{win32::MonitorDesc{kSideRect, kSideWork, 120, false},
                           win32::MonitorDesc{kPrimaryRect, kPrimaryWork, 96, false}}};
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(CRect(work), CRect(testing_support::kSideWork));
}
