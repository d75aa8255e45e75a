/*
 * Ties a native window to a C++ object and passes the window's messages to the object's virtual
 * methods. CreateNative hands the object over as the creation parameter, StaticWndProc stores it
 * in the window's user data at WM_CREATE, and later messages find it there until WM_NCDESTROY cuts
 * the tie. Size and position calls made through the object also report to OnWindowRectChanged.
 */
#include "CSimpleWnd.h"

#include <algorithm>
#include <mutex>

#include "Screen.h"

namespace SOUI {

namespace {

void RegisterHostClass(WNDPROC proc) {
    static std::once_flag once;
    std::call_once(once, [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.lpszClassName = CSimpleWnd::GetWndClassName();
        RegisterClassExW(&wc);
    });
}

// Where a span of `size` starting at `pos` lies inside [lo, hi); one too long for it starts at
// `lo`, so its top or left edge (the caption) stays reachable.
int KeptInside(int pos, int size, int lo, int hi) {
    // This test also keeps std::clamp's bounds in order. In 0..1000 a span of 300 asked for at 900
    // starts at 700.
    if (size >= hi - lo) return lo;
    return std::clamp(pos, lo, hi - size);
}

}  // namespace

// Derived parts are already gone here, so messages sent during this destruction reach only this
// class's own versions of the virtual methods.
CSimpleWnd::~CSimpleWnd() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND CSimpleWnd::CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND hOwner) {
    RegisterHostClass(&CSimpleWnd::StaticWndProc);
    // Set before the window is made, so that a WM_CREATE handler can already use the owner.
    m_hOwner = hOwner;
    const HWND hwnd = CreateWindowExW(exStyle, GetWndClassName(), title, style, x, y, cx, cy, hOwner, nullptr, nullptr, this);
    if (hwnd == nullptr) m_hWnd = nullptr;
    return hwnd;
}

LRESULT CSimpleWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CSimpleWnd* self = nullptr;
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<CSimpleWnd*>(cs->lpCreateParams);
        self->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<CSimpleWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Messages that come before WM_CREATE or after the tie is cut have no object and get the
    // default handling.
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);

    const MSG current{hwnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}};
    // A handler can cause another message before it returns, so the outer message is put back
    // afterwards. `current` lives on this stack frame and must not stay referenced.
    const MSG* saved = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &current;
    const LRESULT result = self->WindowProc(msg, wParam, lParam);
    self->m_pCurrentMsg = saved;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Cleared before OnFinalMessage, so a destructor run from there does not destroy the
        // window a second time.
        self->m_hWnd = nullptr;
        self->OnFinalMessage(hwnd);  // may delete the object: nothing of it is used after this
    }
    return result;
}

LRESULT CSimpleWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ProcessWindowMessage(m_hWnd, msg, wParam, lParam, result, 0)) return result;
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

BOOL CSimpleWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD) { return FALSE; }

BOOL CSimpleWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CSimpleWnd::ShowWindow(int cmd) {
    const BOOL was = ::ShowWindow(m_hWnd, cmd);
    // Showing can also minimise, maximise or restore, so the rectangle is reported as changed
    // whatever the command was.
    OnWindowRectChanged();
    return was;
}

BOOL CSimpleWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const BOOL ok = ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    if (ok) OnWindowRectChanged();
    return ok;
}

BOOL CSimpleWnd::GetClientRect(LPRECT rc) const {
    RECT wr{};
    if (rc == nullptr || !::GetWindowRect(m_hWnd, &wr)) return FALSE;
    *rc = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    return TRUE;
}

BOOL CSimpleWnd::CenterWindow(HWND hWndCenter) {
    if (!IsWindow()) return FALSE;
    const HWND target = hWndCenter != nullptr ? hWndCenter : m_hOwner;
    // Over a window only while it can be seen; else in the work area of this window's monitor.
    const bool overTarget = target != nullptr && target != GetDesktopWindow() && target != m_hWnd &&
                            ::IsWindowVisible(target) && !::IsIconic(target);
    // Taken from the target when there is one, so the window follows it to its monitor.
    const CRect rcWork = win32::GetWorkAreaForWindow(overTarget ? target : m_hWnd);
    CRect rcTarget = rcWork;
    if (overTarget) ::GetWindowRect(target, &rcTarget);
    CRect rcSelf;
    ::GetWindowRect(m_hWnd, &rcSelf);
    const CPoint centre = rcTarget.CenterPoint();
    const int x = KeptInside(centre.x - rcSelf.Width() / 2, rcSelf.Width(), rcWork.left, rcWork.right);
    const int y = KeptInside(centre.y - rcSelf.Height() / 2, rcSelf.Height(), rcWork.top, rcWork.bottom);
    // The flags keep size, stacking order and activation, so the null and the two zeros are
    // ignored.
    return SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace SOUI
