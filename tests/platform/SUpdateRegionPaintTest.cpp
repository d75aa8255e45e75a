// The message core's update regions and the WM_PAINT it makes from them.

#include <gtest/gtest.h>

#include <vector>

#include "TestWindow.h"
#include "WinUser.h"

using testing_support::TestWindow;

namespace {

// Used inside EXPECT_TRUE, because the lookup done within EXPECT_EQ would not find an operator
// from this unnamed namespace.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Dispatches everything waiting; returns the messages dispatched to `hwnd`.
std::vector<UINT> Pump(HWND hwnd) {
    std::vector<UINT> seen;
    MSG msg{};
    // The limit of 100 messages ends the loop even if a window keeps producing paints. Messages
    // for other windows are dispatched too, but not returned.
    for (int guard = 0; guard < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (msg.hwnd == hwnd) seen.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    return seen;
}

class UpdateRegionTest : public ::testing::Test {
protected:
    UpdateRegionTest()
        : window([this](HWND h, UINT m, WPARAM w, LPARAM l) {
              if (m == WM_PAINT) {
                  ++paints;
                  RECT rc{};
                  // Asked before DefWindowProcW runs, so it shows the region as the handler first
                  // sees it.
                  regionDuringPaint = GetUpdateRect(h, &rc, FALSE);
              }
              return DefWindowProcW(h, m, w, l);
          }) {
        // Drains what creating the window queued, so that a test sees just its own messages.
        Pump(nullptr);
    }
    // Both fields stand before window so that they are initialised before its callback can touch
    // them. The flag starts TRUE, so FALSE proves that a paint ran.
    int paints = 0;
    BOOL regionDuringPaint = TRUE;
    TestWindow window;
};

}  // namespace

TEST_F(UpdateRegionTest, InvalidationsOfAVisibleWindowCoalesceIntoOnePaint) {
    const HWND h = window.Handle();
    ShowWindow(h, SW_SHOW);
    RECT a{10, 10, 20, 20};
    RECT b{50, 5, 200, 30};  // clipped to the 100x100 client
    ASSERT_TRUE(InvalidateRect(h, &a, FALSE));
    ASSERT_TRUE(InvalidateRect(h, &b, FALSE));
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(h, &update, FALSE));
    // The bounding box of both: left 10 from a, top 5 and bottom 30 from b, and right 200 cut to
    // 100.
    EXPECT_TRUE(update == (RECT{10, 5, 100, 30}));
    PostMessageW(h, WM_USER, 0, 0);
    // Posted messages come first, then a single paint.
    EXPECT_EQ(Pump(h), (std::vector<UINT>{WM_USER, WM_PAINT}));
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(regionDuringPaint);  // taken when the paint was dispatched
    EXPECT_FALSE(GetUpdateRect(h, &update, FALSE));
    EXPECT_TRUE(Pump(h).empty());
}

TEST_F(UpdateRegionTest, HiddenWindowsPaintOnlyThroughUpdateWindow) {
    const HWND h = window.Handle();
    ASSERT_TRUE(InvalidateRect(h, nullptr, FALSE));
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(h, &update, FALSE));
    EXPECT_TRUE(update == (RECT{0, 0, 100, 100}));
    // While the window is hidden, its region yields no WM_PAINT from the queue; UpdateWindow below
    // delivers one directly.
    EXPECT_TRUE(Pump(h).empty());
    EXPECT_TRUE(UpdateWindow(h));
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(UpdateWindow(h));  // nothing left: no second paint
    EXPECT_EQ(paints, 1);
}

TEST_F(UpdateRegionTest, ValidateEmptiesOnlyWhenItCoversTheRegion) {
    const HWND h = window.Handle();
    RECT a{10, 10, 40, 40};
    InvalidateRect(h, &a, FALSE);
    // Covers one corner of the 30x30 region, so an update region remains; the null rectangle
    // further down validates the whole client area.
    RECT part{10, 10, 20, 20};
    ValidateRect(h, &part);
    EXPECT_TRUE(GetUpdateRect(h, nullptr, FALSE));
    ValidateRect(h, nullptr);
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
}

TEST(UpdateRegionDeadHandleTest, DeadHandlesFail) {
    HWND dead = nullptr;
    {
        // The window is destroyed at the end of this block, which leaves a stale handle value
        // behind.
        TestWindow w;
        dead = w.Handle();
    }
    EXPECT_FALSE(InvalidateRect(dead, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(GetUpdateRect(dead, nullptr, FALSE));
    EXPECT_FALSE(UpdateWindow(dead));
}
