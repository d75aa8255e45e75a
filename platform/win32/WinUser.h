#pragma once
// Windows, their messages, queues and timers: the message bus every window, dialog, worker and
// timer of the program runs on. Windows are handles in a table (never reused); each thread
// that owns a window or asks for messages has a queue that is a source in its GLib main
// context, so nested loops, GTK events and cross-thread sends are all served by one pump.
// Works without a display.

#include <functional>

#include "Shell.h"  // HINSTANCE, SW_HIDE, SW_SHOWNORMAL
#include "WinTypes.h"

using ATOM = WORD;
using LPVOID = void*;
using LPDWORD = DWORD*;

struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Messages (Windows values).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
// The program's own messages start here; the range is the program's, the layer adds none.
constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// GetQueueStatus
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_SENDMESSAGE = 0x0040;

// PeekMessageW
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ShowWindow (SW_HIDE and SW_SHOWNORMAL come with Shell.h)
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Get/SetWindowLongPtrW
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Window styles that the layer keeps as state.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;

// Window classes and windows.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
// Creates the record, then sends WM_CREATE (lParam: CREATESTRUCTW); -1 from it destroys the
// window again and gives null. The window belongs to the calling thread.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Owned windows first; then hidden, WM_DESTROY, WM_NCDESTROY, and the handle is dead: timers
// killed, its queued messages dropped, senders waiting on it answered 0. Owner thread only.
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// GWLP_WNDPROC, GWLP_USERDATA, GWL_STYLE, GWL_EXSTYLE; returns the previous value.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
BOOL IsWindow(HWND hwnd);
HWND GetDesktopWindow();
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

BOOL ShowWindow(HWND hwnd, int cmd);  // the previous visibility
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// TRUE when it was disabled before. Disabling an enabled window sends it WM_CANCELMODE first, as
// on Windows: what holds the input for it (its popups, its capture) ends before it stops taking
// input.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Null class or title matches any; the first living window in creation order.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// Sets the title FindWindowW matches (null: empty); the window's native sink shows it. Owner
// thread only.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// Copies up to maxCount - 1 characters of the title and a null; the count copied, 0 for a dead
// handle. Any thread.
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
// Hosts have no frame: a client point is the window's origin plus the point.
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);

// Painting. Each window keeps an update region (its bounding rectangle, client pixels).
// GetMessageW and PeekMessageW make one WM_PAINT for a visible window with one when nothing
// else waits; dispatching it empties the region first, so invalidations during the paint make
// the next one. A null rectangle means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// FALSE when the region is empty (or the handle dead).
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Sends WM_PAINT now when the region is not empty, hidden windows too.
BOOL UpdateWindow(HWND hwnd);

// Activation is recorded state: there is no window manager behind it.
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL attach);

// Keyboard focus, per thread (owner thread only). A change sends WM_KILLFOCUS to the window
// losing it (wParam: the new one) and WM_SETFOCUS to the one getting it (wParam: the old one);
// null clears it. A dead window has no focus. Returns the previous focus window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Messages. Posts keep their order; a dead handle or WM_COPYDATA (send only) gives FALSE;
// a null handle posts to the calling thread.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Same thread: the procedure runs at once. Other thread: waits until the owner thread ran it
// (serving sends to this thread meanwhile); 0 when the window is or becomes dead.
// WM_COPYDATA: the procedure gets a copy of the struct and its bytes.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Serves waiting sends, then returns the first posted message matching the filter, then a
// pending quit (FALSE); otherwise iterates the thread's GLib context and looks again.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// As GetMessageW with one non-blocking iteration; PM_NOREMOVE leaves the message queued.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Messages of dead windows are dropped (0).
LRESULT DispatchMessageW(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// High word: the kinds (QS_POSTMESSAGE, QS_SENDMESSAGE) waiting in the calling thread's queue;
// low word the same. Nothing is served or removed.
DWORD GetQueueStatus(UINT flags);

// Timers (owner thread of `hwnd` only).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void Sleep(DWORD ms);

namespace win32 {

constexpr DWORD kWaitForever = 0xFFFFFFFF;

// The one place where a thread may block on something another thread finishes while still
// answering sends to its windows: runs the thread's pump (sends, GLib sources; posted messages
// stay queued) until `pred` holds or `timeoutMs` of real time passed. True when `pred` held.
bool WaitServingSentMessages(const std::function<bool()>& pred, DWORD timeoutMs = kWaitForever);

}  // namespace win32

// Result codes, colours, input messages, virtual keys and mouse-key bits the kit uses.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// 0x00BBGGRR on Windows; the kit keeps RGBA in its own colour type and converts at the edges.
using COLORREF = DWORD;

inline WORD LOWORD(ULONG_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(ULONG_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(lo) & 0xFFFF) | ((static_cast<DWORD>(hi) & 0xFFFF) << 16)));
}
inline WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
// Signed client coordinates packed in an lParam.
inline int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<ULONG_PTR>(l))); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<ULONG_PTR>(l))); }
inline short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }

constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE;
constexpr UINT WM_MOUSELAST = WM_MOUSEWHEEL;
constexpr UINT WM_KEYFIRST = WM_KEYDOWN;
constexpr UINT WM_KEYLAST = 0x0109;

// WM_ACTIVATE
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// Mouse-key bits of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;

// Dialog end codes the kit itself produces.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDCLOSE = 8;

// Extended styles the hosts keep.
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;

// Scroll bars: which bar, the scroll codes, and SCROLLINFO with its mask bits.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};
// One notch of a mouse wheel.
constexpr short WHEEL_DELTA = 120;

// --- window states, capture, layered windows and cursors ---

constexpr int SW_SHOWMAXIMIZED = SW_MAXIMIZE;

// WM_SIZE types.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SIZING edges (the window system does not say which edge moved).
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;

// WM_SYSCOMMAND: SC_MOVE | HTCAPTION drags the window with the pressed pointer.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM HTCAPTION = 2;

constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

// Maximising takes the window's work area of its monitor (Screen.h); restoring returns to the rectangle it
// had before it was minimised or maximised; SW_RESTORE of a window minimised from maximised
// maximises it again, SW_SHOWNORMAL never does. A minimised window keeps its rectangle. When
// the state or rectangle changes, the window hears WM_MOVE (new origin) and then WM_SIZE
// (SIZE_ type; client size, 0 when minimised). SetWindowPos sends them too.
BOOL IsZoomed(HWND hwnd);

// Mouse capture, per thread (owner thread only). The window losing it gets WM_CAPTURECHANGED
// (lParam: the new capture window or null); a dying window loses it silently.
HWND SetCapture(HWND hwnd);  // the previous capture window
BOOL ReleaseCapture();
HWND GetCapture();

// Only the constant alpha (LWA_ALPHA) of a WS_EX_LAYERED window is kept; others fail with
// ERROR_INVALID_PARAMETER. Owner thread only.
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF colorKey, BYTE alpha, DWORD flags);

// System cursors (null instance); others fail with ERROR_RESOURCE_NAME_NOT_FOUND.
inline LPCWSTR MakeCursorId(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id)); }
inline const LPCWSTR IDC_ARROW = MakeCursorId(32512);
inline const LPCWSTR IDC_IBEAM = MakeCursorId(32513);
inline const LPCWSTR IDC_WAIT = MakeCursorId(32514);
inline const LPCWSTR IDC_CROSS = MakeCursorId(32515);
inline const LPCWSTR IDC_SIZENWSE = MakeCursorId(32642);
inline const LPCWSTR IDC_SIZENESW = MakeCursorId(32643);
inline const LPCWSTR IDC_SIZEWE = MakeCursorId(32644);
inline const LPCWSTR IDC_SIZENS = MakeCursorId(32645);
inline const LPCWSTR IDC_SIZEALL = MakeCursorId(32646);
inline const LPCWSTR IDC_NO = MakeCursorId(32648);
inline const LPCWSTR IDC_HAND = MakeCursorId(32649);
inline const LPCWSTR IDC_APPSTARTING = MakeCursorId(32650);
inline const LPCWSTR IDC_HELP = MakeCursorId(32651);
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
