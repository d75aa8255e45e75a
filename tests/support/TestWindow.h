#pragma once
// A window for tests whose procedure is a function. Made and destroyed on one thread; the
// destructor destroys the window when it is still alive.

#include <functional>

#include "WinUser.h"

namespace testing_support {

// How long cross-thread window tests wait before calling it a deadlock.
constexpr DWORD kDeadlockGuardMs = 60000;

class TestWindow {
public:
    // Returns the message result; call DefWindowProcW for default handling.
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    explicit TestWindow(Procedure procedure = {}, const wchar_t* title = L"", HWND owner = nullptr);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_hwnd; }

    static constexpr const wchar_t* kClassName = L"PelloraTestWindow";

private:
    static LRESULT StaticProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    Procedure m_procedure;
    HWND m_hwnd = nullptr;
};

}  // namespace testing_support
