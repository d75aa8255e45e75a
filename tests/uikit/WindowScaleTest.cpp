/*
 * Checks how a window's scale percentage is worked out. The Windows version selects a DPI source,
 * that source's answer becomes a percentage of 96 DPI, and normalising lowers it to a step the kit
 * supports. The tests cover these stages alone and chained, first with fake queries and then with
 * the system's own on a simulated screen. The last ones cover the scale taken from a DPI change
 * message and the resizing of a rectangle around its centre. Fakes are installed globally, so the
 * fixture has to remove them.
 */
#include "WindowScale.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "DpiQueries.h"
#include "FakeDpiQueries.h"
#include "FakePlatformInfo.h"
#include "HostScaling.h"
#include "ScopedScreen.h"
#include "TestWindow.h"
#include "VersionInfo.h"

namespace {

// Tests that install fakes must use this fixture. TearDown also runs after a failed assertion, so
// a fake version or DPI can't leak into the next test.
class WindowScaleTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetPlatformInfoForTesting(nullptr);
        SetDpiQueriesForTesting(nullptr);
    }
};

}  // namespace

// The rows sit on both sides of each switch: build 7600 of 6.1, version 6.3, and build 14955 of
// 10.0. Versions between 6.3 and 10.0, such as 9.9, stay with the monitor query, and the build
// stops mattering above 10.0.
TEST(ScaleDpiSourceTest, VersionsPickTheirQuery) {
    using S = ScaleDpiSource;
    const struct {
        DWORD major, minor, build;
        S want;
    } kCases[] = {
        {0, 0, 0, S::Fixed100},  // unreadable version
        {5, 1, 2600, S::Fixed100},
        {6, 0, 6002, S::Fixed100},
        {6, 1, 7599, S::Fixed100},
        {6, 1, 7600, S::DeviceCaps},
        {6, 1, 7601, S::DeviceCaps},
        {6, 2, 9200, S::DeviceCaps},
        {6, 3, 9600, S::MonitorDpi},
        {6, 4, 0, S::MonitorDpi},
        {9, 9, 0, S::MonitorDpi},
        {10, 0, 10240, S::MonitorDpi},
        {10, 0, 14954, S::MonitorDpi},
        {10, 0, 14955, S::WindowDpi},
        {10, 0, 19041, S::WindowDpi},
        {10, 1, 0, S::WindowDpi},  // a non-zero minor of 10
        {11, 0, 0, S::WindowDpi},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build));
        EXPECT_EQ(ScaleDpiSourceFor(c.major, c.minor, c.build), c.want);
    }
}

// Values go down to a multiple of 25 and are held within 100 to 300: 299 gives 275, 99 gives 100
// and 1000 gives 300. Rounding to the nearest step would turn 114 into 125 and fail.
TEST(NormalizeScalePercentTest, LowersToTheKitsSteps) {
    const struct {
        int in, want;
    } kCases[] = {{-50, 100}, {0, 100}, {99, 100}, {100, 100}, {114, 100}, {124, 100}, {125, 125}, {149, 125},
                  {150, 150}, {174, 150}, {175, 175}, {199, 175}, {200, 200}, {250, 250}, {299, 275}, {300, 300},
                  {301, 300}, {1000, 300}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeScalePercent(c.in), c.want);
    }
}

// The raw percentage is dpi * 100 / 96 in whole numbers: 110 DPI gives 114, which normalises to
// 100. An empty optional stands for a query that fails. The result is then 100 with no fallback to
// another source, which is why those rows offer 192 DPI elsewhere: using it would give 200.
TEST_F(WindowScaleTest, PercentComesFromTheVersionsQuery) {
    const std::optional<UINT> none;
    const struct {
        const char* what;
        bool known;
        DWORD major, minor, build;
        int caps;
        std::optional<UINT> monitor, window;
        int want, normalised;
    } kCases[] = {
        {"old system", true, 6, 0, 6002, 144, 144u, 144u, 100, 100},
        {"6.1 at 144 dpi", true, 6, 1, 7601, 144, none, none, 150, 150},
        {"6.1 at 120 dpi", true, 6, 1, 7601, 120, none, none, 125, 125},
        {"6.1 at 110 dpi", true, 6, 1, 7601, 110, none, none, 114, 100},
        {"6.2 device caps", true, 6, 2, 9200, 192, 96u, 96u, 200, 200},
        {"10.0 early: monitor", true, 10, 0, 14393, 96, 168u, 96u, 175, 175},
        {"10.0 early: monitor call fails", true, 10, 0, 14393, 192, none, 192u, 100, 100},
        {"10.0 current: window", true, 10, 0, 19041, 96, 96u, 240u, 250, 250},
        {"10.0 current: entry point missing", true, 10, 0, 19041, 192, 192u, none, 100, 100},
        {"version unreadable", false, 0, 0, 0, 192, 192u, 192u, 100, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetPlatformInfoForTesting(
            std::make_unique<uikit_testing::FakePlatformInfo>(c.known, c.major, c.minor, c.build));
        SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(c.caps, c.monitor, c.window));
        // A null window will do here, because the fake answers with the row's values.
        EXPECT_EQ(GetWindowScalePercent(nullptr), c.want);
        EXPECT_EQ(NormalizeScalePercent(GetWindowScalePercent(nullptr)), c.normalised);
    }
}

TEST_F(WindowScaleTest, SystemQueriesAnswerFromTheScreenByVersion) {
    // The primary monitor at 120 DPI (the system DPI), the window on the side one at 144.
    const testing_support::ScopedScreen screen{testing_support::ScopedScreen::SideBySide(120)};
    // Declared after the screen, so the window is created on the simulated monitors and destroyed
    // before they go away.
    testing_support::TestWindow window;
    ::SetWindowPos(window.Handle(), nullptr, 2000, 100, 300, 200, SWP_NOZORDER);
    const struct {
        const char* what;
        bool known;
        DWORD major, minor, build;
        int want;
        int dead;  // a dead window: no rectangle (the monitor at 0, 0), no window DPI (0)
    } kCases[] = {
        {"old system", true, 6, 0, 6002, 100, 100},
        {"6.1: system DPI", true, 6, 1, 7601, 125, 125},
        {"10.0 early: the window's monitor", true, 10, 0, 14393, 150, 125},
        {"10.0 current: the window's DPI", true, 10, 0, 19041, 150, 0},
        {"version unreadable", false, 0, 0, 0, 100, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Just the version is faked here; the DPI answers come from the system queries. The
        // expected values follow from the two monitors: 120 / 96 is 125 percent and 144 / 96 is
        // 150.
        SetPlatformInfoForTesting(
            std::make_unique<uikit_testing::FakePlatformInfo>(c.known, c.major, c.minor, c.build));
        EXPECT_EQ(GetWindowScalePercent(window.Handle()), c.want);
        EXPECT_EQ(GetWindowScalePercent(nullptr), c.dead);
    }
}

TEST_F(WindowScaleTest, HeadlessScreenGivesOneHundredAndADeadWindowIsLiftedToIt) {
    testing_support::TestWindow window;
    // No fakes are set in this test, so it depends on earlier tests having cleared theirs.
    EXPECT_EQ(GetWindowScalePercent(window.Handle()), 100);
    // "GetDpiForWindow" answers 0 for a dead window: 0 percent, which the scale steps lift.
    EXPECT_EQ(GetWindowScalePercent(nullptr), 0);
    EXPECT_EQ(NormalizeScalePercent(GetWindowScalePercent(nullptr)), 100);
}

// The result is already normalised: 190 DPI is 197 percent and becomes 175, 400 DPI is 416 and is
// capped at 300, and 0 is lifted to 100. Both words of the parameter carry the same DPI.
TEST(HostScalingTest, DpiChangeMessagesGiveNormalisedScales) {
    const struct {
        WORD dpi;
        int want;
    } kCases[] = {{96, 100}, {120, 125}, {144, 150}, {168, 175}, {190, 175}, {192, 200}, {400, 300}, {0, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(SOUI::ScaleFromDpiChange(MAKEWPARAM(c.dpi, c.dpi)), c.want);
    }
}

// The last row pins the order of truncation. 101 x 51 at 125 percent becomes 126 x 63, and the
// centre is (50, 25). Left is 50 - 63 = -13 and top is 25 - 31 = -6; right and bottom add the new
// size to these, giving 113 and 57. Halving or rounding differently moves an edge by a pixel.
TEST(HostScalingTest, FirstScaleKeepsTheCentre) {
    const struct {
        RECT in;
        int scale;
        RECT want;
    } kCases[] = {
        {{100, 100, 600, 400}, 150, {-25, 25, 725, 475}},   // 500 x 300 -> 750 x 450 around (350, 250)
        {{100, 100, 600, 400}, 100, {100, 100, 600, 400}},
        {{0, 0, 101, 51}, 125, {-13, -6, 113, 57}},        // integer division throughout
    };
    for (const auto& c : kCases) {
        const RECT got = SOUI::ScaledCentredRect(c.in, c.scale);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}
