/*
 * Checks how the focus moves between windows: what SetFocus returns, what GetFocus then reports
 * and which messages arrive. The windows of a test append to one shared Log, so it also shows the
 * order of messages across windows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWindow.h"
#include "WinUser.h"

using testing_support::TestWindow;

namespace {

using Log = std::vector<std::wstring>;

// A window that logs the focus messages it gets and whether they name another window.
struct FocusWindow {
    // The handler keeps the log pointer, so the Log has to outlive the window; the tests declare
    // it first.
    FocusWindow(const wchar_t* name, Log* log)
        : window([name, log](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m == WM_SETFOCUS) log->push_back(std::wstring(name) + L":set from " + std::to_wstring(w != 0));
              if (m == WM_KILLFOCUS) log->push_back(std::wstring(name) + L":kill to " + std::to_wstring(w != 0));
              return DefWindowProcW(h, m, w, l);
          }) {}
    HWND Handle() const { return window.Handle(); }
    TestWindow window;
};

}  // namespace

TEST(FocusTest, MovingTheFocusTellsBothWindowsAndReturnsThePreviousOne) {
    // Focus outlasts a single test, so it is cleared to make the first SetFocus below return null.
    SetFocus(nullptr);
    Log log;
    FocusWindow a(L"a", &log), b(L"b", &log);
    EXPECT_EQ(SetFocus(a.Handle()), nullptr);
    EXPECT_EQ(SetFocus(b.Handle()), a.Handle());
    EXPECT_EQ(SetFocus(b.Handle()), b.Handle());  // no change, no messages
    EXPECT_EQ(GetFocus(), b.Handle());
    EXPECT_EQ(SetFocus(nullptr), b.Handle());
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(log, (Log{L"a:set from 0", L"a:kill to 1", L"b:set from 1", L"b:kill to 0"}));
}

TEST(FocusTest, ADeadWindowHasNoFocus) {
    Log log;
    {
        FocusWindow gone(L"gone", &log);
        SetFocus(gone.Handle());
        EXPECT_EQ(GetFocus(), gone.Handle());
    }
    // Leaving the block destroyed the focused window, and the focus must not keep its stale
    // handle.
    EXPECT_EQ(GetFocus(), nullptr);
    FocusWindow next(L"next", &log);
    EXPECT_EQ(SetFocus(next.Handle()), nullptr);  // nobody is told of the dead one's loss
    EXPECT_EQ(log.back(), L"next:set from 0");
}
