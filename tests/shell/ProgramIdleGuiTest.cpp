// The real program with nothing to do sleeps: on its home page and on a feature page with an
// empty list, its threads together wake only a few times in three seconds (a loop that polls or
// a timer that serves nothing wakes tens of times a second). Counted, not timed: the context
// switches of all its threads from /proc.

#include <gtest/gtest.h>

#include "ProcessWakeups.h"
#include "ProgramUnderTest.h"

namespace {

using namespace program_testing;

constexpr int kShadow = 7;
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kWindowSeconds = 3;
constexpr uint64_t kMostSwitches = 10;  // in three seconds

using ProgramIdleGuiTest = ProgramFixture;

// Waits for a quiet window of three seconds, for up to 30 s (start-up work settles first); the
// fewest switches seen in one.
uint64_t QuietestWindow(pid_t pid) {
    return testing_support::FewestSwitchesInAWindow(pid, kWindowSeconds, kMostSwitches, 30);
}

TEST_F(ProgramIdleGuiTest, AnIdleWindowSleeps) {
    Start();
    std::optional<Window> main;
    const int cardY = WaitForHomePage(main, kPdfCardButtonX);
    ASSERT_GE(cardY, 0) << "home page not painted";
    ASSERT_TRUE(WaitPainted(*main));
    EXPECT_LT(QuietestWindow(m_pid), kMostSwitches) << "on the home page";

    // The PDF page with its empty list.
    ClickAt(m_display, *main, kPdfCardButtonX, cardY + 12);
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && !IsAccent(shot.At(kPdfCardButtonX, cardY + 12));
        },
        10))
        << "the PDF page did not open";
    ASSERT_TRUE(WaitPainted(*main));
    EXPECT_LT(QuietestWindow(m_pid), kMostSwitches) << "on the PDF page";
}

}  // namespace
