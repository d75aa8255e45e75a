#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessagePump.h"
#include "TestWindow.h"
#include "WinUser.h"

using testing_support::TestWindow;

namespace {

using WindowTest = testing_support::CleanQueueTest;

// Procedures that log what they see, for classes registered by the tests themselves.
std::vector<std::wstring>* g_log = nullptr;
void* g_createParam = nullptr;

LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        g_createParam = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        if (g_log) g_log->push_back(L"create");
    }
    if (msg == WM_DESTROY && g_log) g_log->push_back(L"destroy alive=" + std::to_wstring(IsWindow(hwnd)));
    if (msg == WM_NCDESTROY && g_log) g_log->push_back(L"ncdestroy");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return -1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ATOM Register(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// Classes live as long as the process: a repeated test finds its class registered already.
bool RegisterOnce(const wchar_t* name, WNDPROC proc) {
    return Register(name, proc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

TEST_F(WindowTest, RegisterClassRejectsDuplicatesWithoutRegardToCase) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestDup", LoggingProc));
    EXPECT_EQ(Register(L"WINDOWTESTDUP", LoggingProc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASSEXW wrongSize{};
    wrongSize.lpfnWndProc = LoggingProc;
    wrongSize.lpszClassName = L"WindowTestWrongSize";
    EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
}

TEST_F(WindowTest, CreateSendsCreateWithParamsAndUnknownClassFails) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestLogging", LoggingProc));
    int param = 0;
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
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(DestroyWindow(hwnd));

    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreateFailsWhenCreateReturnsMinusOne) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestRefusing", RefusingProc));
    EXPECT_EQ(CreateWindowExW(0, L"WindowTestRefusing", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(FindWindowW(L"WindowTestRefusing", nullptr), nullptr);
}

TEST_F(WindowTest, DestroyRunsOwnedWindowsFirstThenDestroyAndNcDestroy) {
    std::vector<std::wstring> log;
    TestWindow owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) log.push_back(L"owner destroy visible=" + std::to_wstring(IsWindowVisible(h)));
        if (m == WM_NCDESTROY) log.push_back(L"owner ncdestroy");
        return DefWindowProcW(h, m, w, l);
    });
    ShowWindow(owner.Handle(), SW_SHOW);
    TestWindow owned(
        [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY) log.push_back(L"owned destroy");
            if (m == WM_NCDESTROY) log.push_back(L"owned ncdestroy");
            return DefWindowProcW(h, m, w, l);
        },
        L"", owner.Handle());
    const HWND ownerHandle = owner.Handle();
    const HWND ownedHandle = owned.Handle();
    ASSERT_TRUE(DestroyWindow(ownerHandle));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"owned destroy", L"owned ncdestroy", L"owner destroy visible=0",
                                              L"owner ncdestroy"}));
    EXPECT_FALSE(IsWindow(ownerHandle));
    EXPECT_FALSE(IsWindow(ownedHandle));
    EXPECT_FALSE(DestroyWindow(ownerHandle));
}

TEST_F(WindowTest, DestroyFromOwnDestroyHandlerIsRefusedAndHandlesAreNeverReused) {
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

    static int replacedCalls = 0;
    static LONG_PTR previous = 0;
    replacedCalls = 0;
    previous = original;
    const WNDPROC replacement = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) {
            ++replacedCalls;
            return 7 + CallWindowProcW(reinterpret_cast<WNDPROC>(previous), h, m, w, l);
        }
        return CallWindowProcW(reinterpret_cast<WNDPROC>(previous), h, m, w, l);
    };
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement)), original);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 7);
    EXPECT_EQ(replacedCalls, 1);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, original), reinterpret_cast<LONG_PTR>(replacement));

    const LONG_PTR self = GetWindowLongPtrW(hwnd, GWLP_USERDATA);  // the test window's own pointer
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), self);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, self);

    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
    ShowWindow(hwnd, SW_SHOW);
    EnableWindow(hwnd, FALSE);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_NE(style & WS_VISIBLE, 0u);
    EXPECT_NE(style & WS_DISABLED, 0u);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, ShowEnableAndIconicStates) {
    TestWindow window;
    const HWND hwnd = window.Handle();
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
        EXPECT_EQ(ShowWindow(hwnd, step.cmd) != FALSE, wasVisible);
        EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, step.visible);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, step.iconic);
        wasVisible = step.visible;
    }
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
}

TEST_F(WindowTest, SetWindowPosMovesAndSizesAsFlagsSay) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 5, 6, 70, 80, SWP_NOZORDER));
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.bottom, 86);
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 50, 60, 1, 1, SWP_NOSIZE));
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.top, 60);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 140);
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.right, 120);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleWithNullAsAny) {
    ASSERT_TRUE(RegisterOnce(L"WindowTestFindA", DefWindowProcW));
    ASSERT_TRUE(RegisterOnce(L"WindowTestFindB", DefWindowProcW));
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
    EXPECT_EQ(FindWindowW(nullptr, L"Two"), a2);
    DestroyWindow(a1);
    EXPECT_EQ(FindWindowW(L"WindowTestFindA", nullptr), a2);
    DestroyWindow(a2);
    DestroyWindow(b1);
    EXPECT_EQ(FindWindowW(L"WindowTestFindA", nullptr), nullptr);
}

TEST_F(WindowTest, DesktopWindowExistsAndIsNotDestroyable) {
    const HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    EXPECT_FALSE(DestroyWindow(desktop));
    EXPECT_EQ(PostMessageW(desktop, WM_USER, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(desktop, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(WindowTest, ForegroundIsRecordedAndClearedWhenTheWindowDies) {
    HWND hwnd = nullptr;
    {
        TestWindow window;
        hwnd = window.Handle();
        EXPECT_TRUE(SetForegroundWindow(hwnd));
        EXPECT_EQ(GetForegroundWindow(), hwnd);
    }
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(SetForegroundWindow(hwnd));
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
}

TEST_F(WindowTest, DefWindowProcClosesAndHandlesSystemCommands) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_SHOW);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}
