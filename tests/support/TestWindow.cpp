/*
 * Registers one window class for the process and routes its messages to each object's function,
 * through a pointer kept in the window's user data.
 */
#include "TestWindow.h"

#include <mutex>

namespace testing_support {

TestWindow::TestWindow(Procedure procedure, const wchar_t* title, HWND owner) : m_procedure(std::move(procedure)) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &TestWindow::StaticProcedure;
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
    m_hwnd = CreateWindowExW(0, kClassName, title, 0, 0, 0, 100, 100, owner, nullptr, nullptr, this);
}

TestWindow::~TestWindow() {
    // The members outlive this body, so m_procedure can still handle the messages of the
    // destruction.
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

LRESULT TestWindow::StaticProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before the pointer is stored take the default path below, while
    // WM_CREATE itself already reaches the function.
    if (msg == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || !self->m_procedure) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->m_procedure(hwnd, msg, wParam, lParam);
}

}  // namespace testing_support
