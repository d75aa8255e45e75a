#pragma once
// The window-procedure side of a host: owns one native window of the kit's class, routes its
// messages to ProcessWindowMessage (then DefWindowProcW) and wraps the window calls. Made and
// destroyed on the thread that owns the window; the destructor destroys a living window.

#include "CRect.h"
#include "WinUser.h"

namespace SOUI {

class CSimpleWnd {
public:
    CSimpleWnd() = default;
    virtual ~CSimpleWnd();
    CSimpleWnd(const CSimpleWnd&) = delete;
    CSimpleWnd& operator=(const CSimpleWnd&) = delete;

    // The kit's window class, registered on first use.
    static LPCWSTR GetWndClassName() { return L"SOUIHOST"; }

    // CreateWindowExW with this object receiving the messages (WM_CREATE included).
    HWND CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND hOwner);

    HWND GetHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT(google-explicit-constructor)

    BOOL DestroyWindow();
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL MoveWindow(int x, int y, int cx, int cy) { return SetWindowPos(nullptr, x, y, cx, cy, SWP_NOZORDER); }
    BOOL GetWindowRect(LPRECT rc) const { return ::GetWindowRect(m_hWnd, rc); }
    // Hosts have no frame: the client rectangle is (0, 0, width, height).
    BOOL GetClientRect(LPRECT rc) const;
    // Centres the window over `hWndCenter` (else its owner) when that is visible and not
    // minimised, else in the work area of the monitor the window is on; kept inside the work area.
    BOOL CenterWindow(HWND hWndCenter = nullptr);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::PostMessageW(m_hWnd, msg, wParam, lParam); }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessageW(m_hWnd, msg, wParam, lParam); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    HWND GetOwnerHwnd() const { return m_hOwner; }

    // The message map; TRUE when handled (lResult is the answer). Maps end by calling their
    // base's. Any map id but 0 is not handled.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0);
    // The message currently being processed (null outside the procedure).
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

protected:
    // Every message: ProcessWindowMessage, else DefWindowProcW.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window is dead (after WM_NCDESTROY).
    virtual void OnFinalMessage(HWND /*hWnd*/) {}
    // The window rectangle was changed through this object.
    virtual void OnWindowRectChanged() {}

    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;

private:
    static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    const MSG* m_pCurrentMsg = nullptr;
};

}  // namespace SOUI
