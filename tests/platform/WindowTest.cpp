/*
 * Drives the Win32-style window calls through gtest cases and checks results, window state and the
 * messages that arrive. Windows come either from classes the tests register themselves or from
 * TestWindow, which can take a lambda as its procedure. A PlacementLog can listen to one window
 * from two sides, as its native sink and inside its procedure, so a single list shows who hears of
 * a change first. Many tables run their steps on one window, each step starting from the state the
 * step before left, so their order matters. Tests that attach a log as sink detach it again at
 * their end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "INativeSink.h"
#include "MessagePump.h"
#include "ScopedScreen.h"
#include "ScopedWorkArea.h"
#include "TestWindow.h"
#include "WinUser.h"

using testing_support::ScopedWorkArea;
using testing_support::TestWindow;

namespace {

using WindowTest = testing_support::CleanQueueTest;

// Procedures that log what they see, for classes registered by the tests themselves.
std::vector<std::wstring>* g_log = nullptr;
// Overwritten at each WM_CREATE that reaches LoggingProc and kept afterwards, so it may hold the
// address of a local that is gone. Compare it, do not follow it.
void* g_createParam = nullptr;

// Passes every message on after noting it, so WM_CREATE gets the default answer and the creation
// goes ahead. The parameter is recorded even while g_log is null; only the lines are skipped then.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        // With WM_CREATE, lParam points to the creation data, and lpCreateParams in it is the last
        // argument given to CreateWindowExW.
        g_createParam = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        if (g_log) g_log->push_back(L"create");
    }
    // The handle is tested from inside the handler, so the line tells whether it still counts as a
    // window while WM_DESTROY is being handled.
    if (msg == WM_DESTROY && g_log) g_log->push_back(L"destroy alive=" + std::to_wstring(IsWindow(hwnd)));
    if (msg == WM_NCDESTROY && g_log) g_log->push_back(L"ncdestroy");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Answering WM_CREATE with -1 vetoes the creation: CreateWindowExW gives up the window and returns
// null. The other messages get default handling.
LRESULT RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return -1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// One log for what a window's sink and its procedure hear, so their order shows.
class PlacementLog : public win32::INativeSink {
public:
    // Writes the four edges, not a size: a 300x200 window at 10,20 reads 10,20,310,220. RECT has
    // no comparison operator, so tests compare these texts, which also read well in a failure.
    static std::wstring Rect(const RECT& r) {
        return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
               std::to_wstring(r.bottom);
    }
    // A bool goes through to_wstring as an integer, so the expected lines say 1 and 0, not true
    // and false.
    void OnNativeShow(bool shown) override { lines.push_back(L"sink show " + std::to_wstring(shown)); }
    void OnNativeRect(const RECT& rc) override { lines.push_back(L"sink rect " + Rect(rc)); }
    void OnNativeState(UINT type) override { lines.push_back(L"sink state " + std::to_wstring(type)); }
    void OnNativeCapture(bool captured) override { lines.push_back(L"sink capture " + std::to_wstring(captured)); }
    void OnNativeAlpha(BYTE alpha) override { lines.push_back(L"sink alpha " + std::to_wstring(alpha)); }
    void OnNativeMoveDrag(const POINT& pt) override {
        lines.push_back(L"sink drag " + std::to_wstring(pt.x) + L"," + std::to_wstring(pt.y));
    }

    // The procedure's side: WM_MOVE, WM_SIZE and WM_CAPTURECHANGED as lines.
    TestWindow::Procedure Procedure() {
        // The lambda keeps a pointer to this log, so the log must outlive the window that uses it.
        // The tests declare the log before the window for that reason.
        return [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Both halves of lParam are unpacked as signed words for each message but used for
            // two: they are the position for WM_MOVE and the client width and height for WM_SIZE.
            const auto x = std::to_wstring(GET_X_LPARAM(l));
            const auto y = std::to_wstring(GET_Y_LPARAM(l));
            if (m == WM_MOVE) lines.push_back(L"move " + x + L"," + y);
            // For WM_SIZE, wParam tells the kind of change: 0 is restored, 1 minimised, 2
            // maximised. A maximised 800x600 window thus logs "size 2 800x600".
            if (m == WM_SIZE) lines.push_back(L"size " + std::to_wstring(w) + L" " + x + L"x" + y);
            // lParam is the window gaining the capture, so 1 means another window took it and 0
            // means it was just released.
            if (m == WM_CAPTURECHANGED) lines.push_back(L"capturechanged " + std::to_wstring(l != 0));
            return DefWindowProcW(h, m, w, l);
        };
    }
    // Hands out the lines and leaves the list empty, so the next call returns only what was heard
    // in between.
    std::vector<std::wstring> Take() { return std::exchange(lines, {}); }

    std::vector<std::wstring> lines;
};

// Returns 0 on failure and makes no further call, so the caller can still read the reason from
// GetLastError.
ATOM Register(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// Classes live as long as the process: a repeated test finds its class registered already.
bool RegisterOnce(const wchar_t* name, WNDPROC proc) {
    // The error is read only when the registration has just failed, so a stale code cannot count.
    // Keep one procedure to a name: a second one under a name already taken returns true here
    // without being installed.
    return Register(name, proc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

TEST_F(WindowTest, RegisterClassRejectsDuplicatesWithoutRegardToCase) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestDup", LoggingProc));
    // This name differs from the first only in case, and that is enough to collide.
    EXPECT_EQ(Register(L"WINDOWTESTDUP", LoggingProc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The value initialisation leaves cbSize at 0 while procedure and name are filled in, so the
    // size is what the refusal is about.
    WNDCLASSEXW wrongSize{};
    wrongSize.lpfnWndProc = LoggingProc;
    wrongSize.lpszClassName = L"WindowTestWrongSize";
    EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
}

TEST_F(WindowTest, CreateSendsCreateWithParamsAndUnknownClassFails) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestLogging", LoggingProc));
    // Only its address matters, as a value that no other creation would pass.
    int param = 0;
    // The class was registered in mixed case and is looked up here in lower case. WS_VISIBLE shows
    // the window without a ShowWindow call, and the edges follow from position plus size: 10 + 300
    // = 310 and 20 + 200 = 220.
    const HWND hwnd = CreateWindowExW(0, L"windowtestlogging", L"T", WS_VISIBLE, 10, 20, 300, 200, nullptr,
                                      nullptr, nullptr, &param);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(g_createParam, &param);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(hwnd, &rc));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 310);
    EXPECT_EQ(rc.bottom, 220);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // A window belongs to the thread that created it, which here is the test's own.
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(DestroyWindow(hwnd));

    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreateFailsWhenCreateReturnsMinusOne) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestRefusing", RefusingProc));
    EXPECT_EQ(CreateWindowExW(0, L"WindowTestRefusing", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // A null return alone would not show that the half-made window is gone, so the class is
    // searched for leftovers too.
    EXPECT_EQ(FindWindowW(L"WindowTestRefusing", nullptr), nullptr);
}

TEST_F(WindowTest, DestroyRunsOwnedWindowsFirstThenDestroyAndNcDestroy) {
    // Both procedures append to this one list, which gives the order across the two windows. It is
    // declared first so that it outlives them.
    std::vector<std::wstring> log;
    TestWindow owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) log.push_back(L"owner destroy visible=" + std::to_wstring(IsWindowVisible(h)));
        if (m == WM_NCDESTROY) log.push_back(L"owner ncdestroy");
        return DefWindowProcW(h, m, w, l);
    });
    // The owner has to be visible beforehand, or "visible=0" in its WM_DESTROY line would not
    // prove that destruction hides it first.
    ShowWindow(owner.Handle(), SW_SHOW);
    TestWindow owned(
        [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY) log.push_back(L"owned destroy");
            if (m == WM_NCDESTROY) log.push_back(L"owned ncdestroy");
            return DefWindowProcW(h, m, w, l);
        },
        L"", owner.Handle());
    // The handles are copied while both windows live, since the checks after the destruction need
    // the raw values.
    const HWND ownerHandle = owner.Handle();
    const HWND ownedHandle = owned.Handle();
    // One call on the owner takes both windows down. The owned one goes through WM_DESTROY and
    // WM_NCDESTROY completely before the owner gets its own WM_DESTROY.
    ASSERT_TRUE(DestroyWindow(ownerHandle));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"owned destroy", L"owned ncdestroy", L"owner destroy visible=0",
                                              L"owner ncdestroy"}));
    EXPECT_FALSE(IsWindow(ownerHandle));
    EXPECT_FALSE(IsWindow(ownedHandle));
    EXPECT_FALSE(DestroyWindow(ownerHandle));
}

TEST_F(WindowTest, DestroyFromOwnDestroyHandlerIsRefusedAndHandlesAreNeverReused) {
    // Each pass ends the life of one TestWindow, so three passes must give exactly three. If the
    // nested DestroyWindow were let through, the handler would be entered again and the count
    // would rise.
    int destroyCalls = 0;
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY) {
                ++destroyCalls;
                EXPECT_FALSE(DestroyWindow(h));
            }
            return DefWindowProcW(h, m, w, l);
        });
        // The handles are kept beyond their windows' lives. All three pairs are compared below, so
        // a value that came back after skipping one window would show as well.
        seen.push_back(window.Handle());
    }
    EXPECT_EQ(destroyCalls, 3);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
}

TEST_F(WindowTest, WindowLongsKeepProcedureUserDataAndStyleState) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    const LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    ASSERT_NE(original, 0);

    // These are static because a lambda converts to a plain WNDPROC only when it captures nothing.
    // For the same reason they are set anew on each run: a repeated test would otherwise start
    // with the old count.
    static int replacedCalls = 0;
    static LONG_PTR previous = 0;
    replacedCalls = 0;
    previous = original;
    const WNDPROC replacement = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) {
            ++replacedCalls;
            // The chained procedure answers 0 to this message, so the sender gets 7 + 0 = 7. That
            // result needs both procedures to have run, the new one first and the old one through
            // CallWindowProcW.
            return 7 + CallWindowProcW(reinterpret_cast<WNDPROC>(previous), h, m, w, l);
        }
        return CallWindowProcW(reinterpret_cast<WNDPROC>(previous), h, m, w, l);
    };
    // Setting a window long returns the value it replaces, which is how a subclass learns which
    // procedure to chain to.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement)), original);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 7);
    EXPECT_EQ(replacedCalls, 1);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, original), reinterpret_cast<LONG_PTR>(replacement));

    const LONG_PTR self = GetWindowLongPtrW(hwnd, GWLP_USERDATA);  // the test window's own pointer
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), self);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
    // The test window's pointer goes back before the calls below send that window more messages.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, self);

    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
    ShowWindow(hwnd, SW_SHOW);
    EnableWindow(hwnd, FALSE);
    // Visible and disabled are read as style bits here, so ShowWindow and EnableWindow must write
    // through to GWL_STYLE and not keep a state of their own.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_NE(style & WS_VISIBLE, 0u);
    EXPECT_NE(style & WS_DISABLED, 0u);
    // 0 is also a legitimate value of a window long, so the last error is what marks the index as
    // unknown.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, ShowEnableAndIconicStates) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    // A minimised window still counts as visible, and SW_SHOW on it leaves it minimised: it takes
    // SW_RESTORE or SW_SHOWNORMAL to bring it back. Hiding it clears the visible state only.
    const struct {
        int cmd;
        bool visible;
        bool iconic;
    } kSteps[] = {
        {SW_SHOW, true, false},          {SW_MINIMIZE, true, true}, {SW_SHOW, true, true},
        {SW_RESTORE, true, false},       {SW_HIDE, false, false},   {SW_SHOWMINIMIZED, true, true},
        {SW_SHOWNORMAL, true, false},
    };
    bool wasVisible = false;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.cmd);
        // ShowWindow returns whether the window was visible before the call, not whether the call
        // worked. The expected value is therefore the visibility of the previous step, and false
        // for the first.
        EXPECT_EQ(ShowWindow(hwnd, step.cmd) != FALSE, wasVisible);
        EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, step.visible);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, step.iconic);
        wasVisible = step.visible;
    }
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    // EnableWindow returns whether the window was disabled before: FALSE for this first call, TRUE
    // for the one that enables it again.
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
}

TEST_F(WindowTest, DisablingAWindowSendsItTheCancelModeFirst) {
    std::vector<std::pair<UINT, bool>> seen;  // message, enabled while it came
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The enabled state is asked inside the handler, so the entry holds what was true on
        // delivery and not after EnableWindow had returned.
        if (m == WM_CANCELMODE) seen.emplace_back(m, IsWindowEnabled(h) != FALSE);
        return DefWindowProcW(h, m, w, l);
    });
    const HWND hwnd = window.Handle();
    const struct {
        const char* name;
        BOOL enable;
        // A running total. Only the change from enabled to disabled sends the message, so it stays
        // at 1 through the next three steps and reaches 2 at the last.
        size_t cancels;  // WM_CANCELMODE messages so far
    } kSteps[] = {
        {"disabling", FALSE, 1},
        {"disabling a disabled window", FALSE, 1},
        {"enabling", TRUE, 1},
        {"enabling an enabled window", TRUE, 1},
        {"disabling again", FALSE, 2},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        EnableWindow(hwnd, step.enable);
        EXPECT_EQ(seen.size(), step.cancels);
    }
    // It comes while the window is still enabled, so what it ends still takes input.
    for (const auto& [msg, enabled] : seen) EXPECT_TRUE(enabled);
}

TEST_F(WindowTest, SetWindowPosMovesAndSizesAsFlagsSay) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    // The call takes a size while the rectangle holds edges: top 6 plus height 80 gives bottom 86.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 5, 6, 70, 80, SWP_NOZORDER));
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.bottom, 86);
    // SWP_NOSIZE makes the 1x1 meaningless, and the window keeps 70x80: 50 + 70 = 120 and 60 + 80
    // = 140. HWND_TOPMOST must also show up as an extended style bit.
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 50, 60, 1, 1, SWP_NOSIZE));
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.top, 60);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 140);
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // With both the move and the size switched off, the four zeros are ignored and the call only
    // raises and shows the window.
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.right, 120);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleWithNullAsAny) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestFindA", DefWindowProcW));
    ASSERT_TRUE(RegisterOnce(L"WindowTestFindB", DefWindowProcW));
    // The title "One" is shared by two classes and the first class by two windows, so neither part
    // alone settles each case. Where a1 and a2 both match, the one created first is expected.
    const HWND a1 = CreateWindowExW(0, L"WindowTestFindA", L"One", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const HWND a2 = CreateWindowExW(0, L"WindowTestFindA", L"Two", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const HWND b1 = CreateWindowExW(0, L"WindowTestFindB", L"One", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const struct {
        const wchar_t* cls;
        const wchar_t* title;
        HWND want;
    } kCases[] = {
        {L"WindowTestFindA", nullptr, a1}, {L"WindowTestFindA", L"Two", a2}, {L"windowtestfindb", L"one", b1},
        {L"WindowTestFindB", L"Two", nullptr}, {L"NoSuchClass", nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(FindWindowW(c.cls, c.title), c.want);
    }
    // With no class given, the title alone has to find the window.
    EXPECT_EQ(FindWindowW(nullptr, L"Two"), a2);
    DestroyWindow(a1);
    EXPECT_EQ(FindWindowW(L"WindowTestFindA", nullptr), a2);
    // Windows of these classes must not stay alive, or a repeated run would find them in place of
    // its own.
    DestroyWindow(a2);
    DestroyWindow(b1);
    EXPECT_EQ(FindWindowW(L"WindowTestFindA", nullptr), nullptr);
}

TEST_F(WindowTest, ATitleSetLaterIsTheOneFindWindowMatches) {
    TestWindow window(nullptr, L"before");
    ASSERT_TRUE(SetWindowTextW(window.Handle(), L"after"));
    // The search uses the title as it is now: the old one must stop matching as soon as the new
    // one is set.
    EXPECT_EQ(FindWindowW(TestWindow::kClassName, L"after"), window.Handle());
    EXPECT_EQ(FindWindowW(TestWindow::kClassName, L"before"), nullptr);
    // A null text is accepted and replaces the title too; it is no error and does not leave
    // "after" in place.
    ASSERT_TRUE(SetWindowTextW(window.Handle(), nullptr));
    EXPECT_EQ(FindWindowW(TestWindow::kClassName, L""), window.Handle());
    // The value is saved first because the destroyed window's handle is used once more, to see the
    // call refused.
    const HWND dead = window.Handle();
    DestroyWindow(dead);
    EXPECT_FALSE(SetWindowTextW(dead, L"x"));
}

TEST_F(WindowTest, AClientPointOnScreenIsTheWindowOriginPlusThePoint) {
    TestWindow window;
    // The expected numbers leave no room for a frame or caption, so the client area starts at the
    // window's corner: -30 + 5 = -25 and 40 - 7 = 33. Negative origins and points are valid.
    ASSERT_TRUE(SetWindowPos(window.Handle(), nullptr, -30, 40, 200, 100, SWP_NOZORDER));
    POINT pt{5, -7};
    ASSERT_TRUE(ClientToScreen(window.Handle(), &pt));
    EXPECT_EQ(pt.x, -25);
    EXPECT_EQ(pt.y, 33);
    EXPECT_FALSE(ClientToScreen(window.Handle(), nullptr));
    const HWND dead = window.Handle();
    DestroyWindow(dead);
    // A failed conversion must leave the caller's point as it was, so the values are set to
    // something recognisable.
    POINT untouched{1, 2};
    EXPECT_FALSE(ClientToScreen(dead, &untouched));
    EXPECT_EQ(untouched.x, 1);
}

TEST_F(WindowTest, DesktopWindowExistsAndIsNotDestroyable) {
    const HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    EXPECT_FALSE(DestroyWindow(desktop));
    // The desktop is a window by handle, yet it takes no posted messages and answers a sent one
    // with 0.
    EXPECT_EQ(PostMessageW(desktop, WM_USER, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(desktop, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(WindowTest, ForegroundIsRecordedAndClearedWhenTheWindowDies) {
    // Declared outside the block so that the handle can be tried again once its window is gone.
    HWND hwnd = nullptr;
    {
        TestWindow window;
        hwnd = window.Handle();
        EXPECT_TRUE(SetForegroundWindow(hwnd));
        EXPECT_EQ(GetForegroundWindow(), hwnd);
    }
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(SetForegroundWindow(hwnd));
    // A thread cannot be attached to itself, so this has to fail.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
}

TEST_F(WindowTest, DefWindowProcClosesAndHandlesSystemCommands) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_SHOW);
    // These commands reach DefWindowProcW by SendMessageW, so each has taken full effect when the
    // call returns. That is why the state can be checked at once, and why the window is already
    // gone after SC_CLOSE.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, ShowCommandsMoveThroughTheWindowStatesAndAnnounceEachChange) {
    // Fixes the area that maximising fills, so that the expected full rectangle is 0,0,800,600
    // whatever the test machine looks like.
    const ScopedWorkArea area(RECT{0, 0, 800, 600});
    PlacementLog log;
    TestWindow window(log.Procedure());
    const HWND hwnd = window.Handle();
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 10, 20, 300, 200, SWP_NOZORDER));
    ASSERT_TRUE(win32::SetNativeSink(hwnd, &log));
    // Drops the lines from the first placement, so that the first step is compared with its own
    // lines only.
    log.Take();
    const RECT normal{10, 20, 310, 220};
    const RECT full{0, 0, 800, 600};
    // State 0 is normal, 1 minimised, 2 maximised. Minimising keeps the rectangle and reports size
    // 0x0, so restoring from it brings no rectangle or move line. Where a step causes both, the
    // sink's lines come before the procedure's. A command that changes nothing, such as maximising
    // twice, is heard by neither.
    const struct {
        int cmd;
        bool iconic;
        bool zoomed;
        RECT rect;
        std::vector<std::wstring> heard;
    } kSteps[] = {
        {SW_SHOW, false, false, normal, {L"sink show 1"}},
        {SW_MAXIMIZE, false, true, full,
         {L"sink state 2", L"sink rect 0,0,800,600", L"move 0,0", L"size 2 800x600"}},
        {SW_SHOWMAXIMIZED, false, true, full, {}},
        {SW_MINIMIZE, true, false, full, {L"sink state 1", L"size 1 0x0"}},
        // Minimised from maximised: a restore maximises again.
        {SW_RESTORE, false, true, full, {L"sink state 2", L"size 2 800x600"}},
        {SW_RESTORE, false, false, normal,
         {L"sink state 0", L"sink rect 10,20,310,220", L"move 10,20", L"size 0 300x200"}},
        {SW_SHOWMINIMIZED, true, false, normal, {L"sink state 1", L"size 1 0x0"}},
        {SW_RESTORE, false, false, normal, {L"sink state 0", L"size 0 300x200"}},
        {SW_MAXIMIZE, false, true, full,
         {L"sink state 2", L"sink rect 0,0,800,600", L"move 0,0", L"size 2 800x600"}},
        {SW_SHOWMINNOACTIVE, true, false, full, {L"sink state 1", L"size 1 0x0"}},
        // SW_SHOWNORMAL always ends in the normal rectangle.
        {SW_SHOWNORMAL, false, false, normal,
         {L"sink state 0", L"sink rect 10,20,310,220", L"move 10,20", L"size 0 300x200"}},
        {SW_HIDE, false, false, normal, {L"sink show 0"}},
        // A hidden window shown maximised is placed first, then shown.
        {SW_SHOWMAXIMIZED, false, true, full,
         {L"sink state 2", L"sink rect 0,0,800,600", L"sink show 1", L"move 0,0", L"size 2 800x600"}},
        {SW_SHOWNORMAL, false, false, normal,
         {L"sink state 0", L"sink rect 10,20,310,220", L"move 10,20", L"size 0 300x200"}},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.cmd);
        ShowWindow(hwnd, step.cmd);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, step.iconic);
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, step.zoomed);
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        EXPECT_EQ(PlacementLog::Rect(rc), PlacementLog::Rect(step.rect));
        EXPECT_EQ(log.Take(), step.heard);
        // The style bits have to agree with IsZoomed and IsIconic at each step. A window minimised
        // from maximised loses WS_MAXIMIZE while it is iconic, although it will be maximised
        // again.
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        EXPECT_EQ((style & WS_MAXIMIZE) != 0, step.zoomed);
        EXPECT_EQ((style & WS_MINIMIZE) != 0, step.iconic);
    }
    // The sink is a plain pointer to a local log, so it is taken off before that log ends.
    win32::SetNativeSink(hwnd, nullptr);
}

TEST_F(WindowTest, MovingAMaximisedWindowKeepsItsRestoreRectangle) {
    const ScopedWorkArea area(RECT{0, 0, 800, 600});
    PlacementLog log;
    // Only the procedure side listens here, so the expected lines carry no "sink" entries.
    TestWindow window(log.Procedure());
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, nullptr, 5, 5, 50, 40, SWP_NOZORDER);
    EXPECT_EQ(log.Take(), (std::vector<std::wstring>{L"move 5,5", L"size 0 50x40"}));
    ShowWindow(hwnd, SW_MAXIMIZE);
    // The window manager puts it on another monitor: still maximised there.
    SetWindowPos(hwnd, nullptr, 800, 0, 1024, 768, SWP_NOZORDER);
    EXPECT_TRUE(IsZoomed(hwnd));
    // Discards what the maximising and the move caused; the next check is about the repeated call
    // alone.
    log.Take();
    SetWindowPos(hwnd, nullptr, 800, 0, 1024, 768, SWP_NOZORDER);  // no change: nothing heard
    EXPECT_TRUE(log.Take().empty());
    ShowWindow(hwnd, SW_RESTORE);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // This is the rectangle from before the maximising, 5 + 50 = 55 and 5 + 40 = 45. The 1024x768
    // given while maximised must not have replaced it.
    EXPECT_EQ(PlacementLog::Rect(rc), L"5,5,55,45");
    EXPECT_EQ(log.Take(), (std::vector<std::wstring>{L"move 5,5", L"size 0 50x40"}));
}

TEST_F(WindowTest, MaximisingTakesTheWorkAreaOfTheWindowsMonitor) {
    const testing_support::ScopedScreen screen(testing_support::ScopedScreen::SideBySide());
    // The monitor is chosen by the larger overlap, not by the left edge. In the last case the
    // window spans 1800 to 2400: 120 columns lie left of 1920 and 480 right of it, so it maximises
    // on the side monitor.
    const struct {
        RECT normal;
        const wchar_t* want;
    } kCases[] = {
        {RECT{100, 100, 500, 400}, L"0,0,1920,1040"},      // on the primary: above its panel
        {RECT{2200, 100, 2600, 400}, L"1970,0,3200,1024"},  // on the side monitor: right of its dock
        {RECT{1800, 100, 2400, 400}, L"1970,0,3200,1024"},  // mostly on the side monitor
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        // A new window for each case, so none starts out maximised or with the last case's normal
        // rectangle.
        TestWindow window;
        SetWindowPos(window.Handle(), nullptr, c.normal.left, c.normal.top, c.normal.right - c.normal.left,
                     c.normal.bottom - c.normal.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window.Handle(), SW_MAXIMIZE);
        RECT rc{};
        GetWindowRect(window.Handle(), &rc);
        EXPECT_EQ(PlacementLog::Rect(rc), c.want);
    }
}

TEST_F(WindowTest, SystemCommandsShowMoveAndClose) {
    const ScopedWorkArea area(RECT{0, 0, 640, 480});
    PlacementLog log;
    TestWindow window(log.Procedure());
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_SHOW);
    win32::SetNativeSink(hwnd, &log);
    // Minimised from maximised, the first SC_RESTORE leads back to maximised and only the second
    // to normal. The window stays at 0,0 throughout, so size lines come without move lines.
    // SC_MOVE carries a hit code in its low bits: with HTCAPTION it starts a drag at the point
    // packed in lParam, here x 300 and y 20.
    const struct {
        WPARAM command;
        LPARAM lParam;
        bool captured;  // the window holds the capture before
        bool iconic;
        bool zoomed;
        std::vector<std::wstring> heard;
    } kCommands[] = {
        {SC_MAXIMIZE, 0, false, false, true, {L"sink state 2", L"sink rect 0,0,640,480", L"size 2 640x480"}},
        {SC_MINIMIZE, 0, false, true, false, {L"sink state 1", L"size 1 0x0"}},
        {SC_RESTORE, 0, false, false, true, {L"sink state 2", L"size 2 640x480"}},
        {SC_RESTORE, 0, false, false, false, {L"sink state 0", L"sink rect 0,0,100,100", L"size 0 100x100"}},
        // The pointer's move drags the window from the press's screen point, taking the mouse
        // from whoever had it; a keyboard move has nothing to do here.
        {SC_MOVE | HTCAPTION, MAKELPARAM(300, 20), false, false, false, {L"sink drag 300,20"}},
        {SC_MOVE | HTCAPTION, 0, true, false, false, {L"sink capture 0", L"capturechanged 0", L"sink drag 0,0"}},
        {SC_MOVE, 0, true, false, false, {}},
    };
    for (const auto& c : kCommands) {
        SCOPED_TRACE(c.command);
        if (c.captured) SetCapture(hwnd);
        // Emptied after SetCapture, so the line for gaining the capture does not count as part of
        // the command's effect.
        log.Take();
        SendMessageW(hwnd, WM_SYSCOMMAND, c.command, c.lParam);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.iconic);
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.zoomed);
        EXPECT_EQ(log.Take(), c.heard);
    }
    // The last command, a plain SC_MOVE, leaves the capture with the window, so it is given back
    // here.
    ReleaseCapture();
    win32::SetNativeSink(hwnd, nullptr);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, CaptureIsPerThreadAndTheLoserHearsOfIt) {
    PlacementLog logA;
    PlacementLog logB;
    TestWindow a(logA.Procedure());
    TestWindow b(logB.Procedure());
    win32::SetNativeSink(a.Handle(), &logA);
    win32::SetNativeSink(b.Handle(), &logB);

    // SetCapture returns the previous holder, which is null as long as this thread has none.
    EXPECT_EQ(SetCapture(a.Handle()), nullptr);
    EXPECT_EQ(GetCapture(), a.Handle());
    EXPECT_EQ(SetCapture(a.Handle()), a.Handle());  // again: nothing changes hands
    EXPECT_EQ(logA.Take(), std::vector<std::wstring>{L"sink capture 1"});

    EXPECT_EQ(SetCapture(b.Handle()), a.Handle());
    // The loser's sink is told before its procedure, and the 1 says that another window took the
    // capture.
    EXPECT_EQ(logA.Take(), (std::vector<std::wstring>{L"sink capture 0", L"capturechanged 1"}));
    EXPECT_EQ(logB.Take(), std::vector<std::wstring>{L"sink capture 1"});

    // Another thread has no capture and cannot take one of this thread's windows.
    HWND otherSees = a.Handle();
    // Both results start with a real handle, so the null expected below proves that the other
    // thread wrote it.
    HWND otherTook = a.Handle();
    // Joined at once, so the results are read only after the thread has finished and need no lock.
    std::thread([&] {
        otherSees = GetCapture();
        otherTook = SetCapture(a.Handle());
    }).join();
    EXPECT_EQ(otherSees, nullptr);
    EXPECT_EQ(otherTook, nullptr);
    EXPECT_EQ(GetCapture(), b.Handle());

    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(logB.Take(), (std::vector<std::wstring>{L"sink capture 0", L"capturechanged 0"}));
    EXPECT_TRUE(ReleaseCapture());  // nothing held: nobody hears anything
    EXPECT_TRUE(logB.Take().empty());

    // A window that dies holding the capture loses it silently.
    SetCapture(a.Handle());
    win32::SetNativeSink(a.Handle(), nullptr);
    DestroyWindow(a.Handle());
    EXPECT_EQ(GetCapture(), nullptr);
    win32::SetNativeSink(b.Handle(), nullptr);
}

TEST_F(WindowTest, OnlyLayeredWindowsKeepAnAlpha) {
    PlacementLog log;
    TestWindow window;
    const HWND hwnd = window.Handle();
    win32::SetNativeSink(hwnd, &log);
    EXPECT_FALSE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Sets the whole extended style, not just one bit. From here on the same call that failed
    // above succeeds.
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));    // unchanged: not told again
    // Without LWA_ALPHA in the flags the 20 is ignored, so it neither reaches the sink nor
    // replaces the 128.
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 20, LWA_COLORKEY));  // no alpha in it
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 0, LWA_ALPHA));
    // Four calls succeed but two lines appear: the repeat and the colour key are silent. An alpha
    // of 0 is a real value and is reported like the rest.
    EXPECT_EQ(log.Take(), (std::vector<std::wstring>{L"sink alpha 128", L"sink alpha 0"}));
    win32::SetNativeSink(hwnd, nullptr);
    EXPECT_FALSE(SetLayeredWindowAttributes(nullptr, 0, 1, LWA_ALPHA));
}
