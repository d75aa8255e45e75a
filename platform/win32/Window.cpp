// Window classes, windows and their recorded state: the window side of the message core.

#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "INativeSink.h"
#include "MessageCore.h"
#include "Screen.h"
#include "ThreadQueue.h"
#include "WinUser.h"
#include "WindowTable.h"

using win32::INativeSink;
using win32::ThreadQueue;
using win32::WindowRecord;
using win32::WindowTable;

namespace {

// What CreateWindowExW needs from a registered class. FindClass hands out a copy, so a caller can
// use it after the table lock is released.
struct WindowClass {
    // Spelled as registered; the case-folded form is only the map key. Windows record this
    // spelling as their class name.
    std::wstring name;
    ATOM atom = 0;
    WNDPROC proc = nullptr;
};

// Class names compare without case, as on Windows.
std::wstring Folded(std::wstring_view text) {
    // Folds one wchar_t at a time, so the length never changes; towlower follows the C locale in
    // force at the time of the call.
    std::wstring folded(text);
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded;
}

// A class name pointer may carry an atom instead of an address: values below 0x10000 fit the
// 16-bit ATOM and are not dereferenced. Null passes this test too, so callers check for null
// first.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Registered classes by folded name and, through a scan, by atom. Every access to the map and the
// counter happens under the mutex.
struct ClassTable {
    std::mutex mutex;
    std::map<std::wstring, WindowClass> byName;  // folded name
    // Numbering starts at 0xC000, so the first class gets 0xC000 and the second 0xC001. Such
    // values lie below 0x10000, which is what lets IsAtom recognise them when they come back as a
    // class name.
    ATOM nextAtom = 0xC000;
};

// Built on first use and never deleted, so the table stays usable for threads or static
// destructors that run late in process exit.
ClassTable& Classes() {
    static ClassTable* const table = new ClassTable();
    return *table;
}

// Looks a class up by atom or by name and copies it to `found`; on false `found` is untouched. The
// last error is left to the caller, since CreateWindowExW reports a missing class and FindWindowW
// simply finds nothing.
bool FindClass(LPCWSTR name, WindowClass* found) {
    if (name == nullptr) return false;
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (IsAtom(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        // The map is ordered by name, so an atom takes a walk over all the classes.
        for (const auto& [key, cls] : table.byName) {
            if (cls.atom != atom) continue;
            *found = cls;
            return true;
        }
        return false;
    }
    const auto it = table.byName.find(Folded(name));
    if (it == table.byName.end()) return false;
    *found = it->second;
    return true;
}

// Activation as recorded state: the foreground window and the attached thread inputs.
struct Activation {
    std::mutex mutex;
    HWND foreground = nullptr;
    // Ordered pairs (from, to). Attaching 1 to 2 stores (1, 2), and a detach has to name them in
    // the same order to find it.
    std::set<std::pair<DWORD, DWORD>> attached;
};

Activation& ActivationState() {
    static Activation* const state = new Activation();
    return *state;
}

// Clears the foreground only when it is this window, so the end of some other window leaves the
// recorded one in place.
void ForgetActivation(HWND hwnd) {
    Activation& state = ActivationState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.foreground == hwnd) state.foreground = nullptr;
}

// The mouse capture of each thread that has one (capture is per thread, as on Windows).
struct CaptureTable {
    std::mutex mutex;
    // Holds no null windows: ExchangeCapture erases the entry instead. A missing entry therefore
    // means that the thread has no capture.
    std::map<DWORD, HWND> byThread;
};

CaptureTable& Captures() {
    static CaptureTable* const table = new CaptureTable();
    return *table;
}

// Sets (or, with null, clears) the thread's capture window; returns the previous one.
HWND ExchangeCapture(DWORD threadId, HWND hwnd) {
    CaptureTable& table = Captures();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.byThread.find(threadId);
    const HWND previous = it != table.byThread.end() ? it->second : nullptr;
    if (hwnd != nullptr) {
        table.byThread[threadId] = hwnd;
    } else if (it != table.byThread.end()) {
        table.byThread.erase(it);
    }
    return previous;
}

// Searches by window, not by thread, and sends nothing: DestroyWindow calls it when the handle is
// already out of the window table.
void ForgetCapture(HWND hwnd) {
    CaptureTable& table = Captures();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::erase_if(table.byThread, [&](const auto& entry) { return entry.second == hwnd; });
}

// Outcome of an ownership check. Dead covers each handle that the window table does not find, null
// included if it has no record.
enum class Access { Ok, Dead, OtherThread };

// Changes a window's record when the calling thread owns it (the affinity rule: only the
// creating thread moves, shows, enables, destroys or re-procedures a window).
template <class F>
Access WriteOwned(HWND hwnd, F&& f) {
    const DWORD self = GetCurrentThreadId();
    // Dead is the starting value because the lambda below does not run for an unknown handle;
    // reaching it at all proves that the record exists.
    Access access = Access::Dead;
    WindowTable::Instance().Write(hwnd, [&](WindowRecord& r) {
        if (r.threadId != self) {
            access = Access::OtherThread;
            return;
        }
        access = Access::Ok;
        // `f` runs inside the table's Write, so callers use it just to change the record and copy
        // values out. Messages and sink calls follow after WriteOwned has returned.
        f(r);
    });
    // On failure the last error is already set here, so callers just return their failure value.
    if (access == Access::Dead) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (access == Access::OtherThread) SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return access;
}

// These four bits live as separate flags in the record. ApplyStyle strips them from the stored
// style and ComposedStyle adds them back, so the flags are the single source and the two cannot
// disagree.
constexpr DWORD kStateStyles = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE;

// Rebuilds the full style as a caller expects it. A stored WS_POPUP (0x80000000) on a visible,
// disabled window gives 0x80000000 | 0x10000000 | 0x08000000 = 0x98000000.
DWORD ComposedStyle(const WindowRecord& r) {
    DWORD style = r.style & ~kStateStyles;
    if (r.visible) style |= WS_VISIBLE;
    if (!r.enabled) style |= WS_DISABLED;
    if (r.iconic) style |= WS_MINIMIZE;
    if (r.zoomed) style |= WS_MAXIMIZE;
    return style;
}

// The inverse of ComposedStyle: splits a style into stored bits and flags. It changes the record
// alone, without resizing the window or announcing anything.
void ApplyStyle(WindowRecord& r, DWORD style) {
    const bool wasNormal = !r.iconic && !r.zoomed;
    r.style = style & ~kStateStyles;
    r.visible = (style & WS_VISIBLE) != 0;
    r.enabled = (style & WS_DISABLED) == 0;
    r.iconic = (style & WS_MINIMIZE) != 0;
    // Minimised wins when both bits are given, so iconic and zoomed are not set together.
    // PlacementOf, Minimise and Maximise keep to the same rule.
    r.zoomed = (style & WS_MAXIMIZE) != 0 && !r.iconic;
    // Saves the rectangle only on leaving the normal state; a later change between minimised and
    // maximised must not overwrite the rectangle to restore.
    if (wasNormal && (r.iconic || r.zoomed)) r.normalRect = r.rect;
}

// Calls `f` with the window's sink, if it has one. The record is read again for every call:
// a sink may detach itself or the window may die in between.
template <class F>
void NotifySink(HWND hwnd, F&& f) {
    INativeSink* sink = nullptr;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { sink = r.sink; });
    // The pointer is copied out first and the call made after Read has returned, so a sink may
    // itself look up or change windows.
    if (sink != nullptr) f(*sink);
}

// What a show command or a move may change, compared before and after the record is written.
struct Placement {
    bool visible = false;
    // Holds a SIZE_ value, so the same number serves for the comparison, for OnNativeState and as
    // the wParam of WM_SIZE.
    WPARAM sizeType = SIZE_RESTORED;
    RECT rect{};
};

// Called twice inside one WriteOwned, before and after the change, so both snapshots belong to the
// same write.
Placement PlacementOf(const WindowRecord& r) {
    const WPARAM type = r.iconic ? SIZE_MINIMIZED : r.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
    return Placement{r.visible, type, r.rect};
}

void Normalise(WindowRecord& r) {
    // For a window already in its normal state the current rectangle stands. normalRect may be
    // older than the last move then, because SetWindowPos updates rect alone.
    if (r.iconic || r.zoomed) r.rect = r.normalRect;
    r.iconic = false;
    r.zoomed = false;
    r.restoreToZoomed = false;
}

void Maximise(WindowRecord& r, const RECT& workArea) {
    // From minimised or maximised, normalRect already holds the rectangle to return to; saving
    // rect now could replace it with a work area.
    if (!r.iconic && !r.zoomed) r.normalRect = r.rect;
    r.iconic = false;
    r.zoomed = true;
    r.restoreToZoomed = false;
    r.rect = workArea;
}

void Minimise(WindowRecord& r) {
    // A second minimise must change nothing: zoomed is already false by then, so going on would
    // clear restoreToZoomed and lose the way back to maximised.
    if (r.iconic) return;
    if (!r.zoomed) r.normalRect = r.rect;
    // Must be read before zoomed is cleared on the next line.
    r.restoreToZoomed = r.zoomed;
    r.zoomed = false;
    r.iconic = true;
}

// Applies a SW_ command to the record. Apart from SW_HIDE, which returns early and keeps the
// minimised or maximised state, each command ends with the window visible, minimised ones
// included.
void ApplyShowCommand(WindowRecord& r, int cmd, const RECT& workArea) {
    switch (cmd) {
    case SW_HIDE:
        r.visible = false;
        return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        Minimise(r);
        break;
    case SW_MAXIMIZE:
        Maximise(r, workArea);
        break;
    case SW_RESTORE:
        // Example: a window at A is maximised (rect = work area, normalRect = A) and then
        // minimised (restoreToZoomed = true). The first SW_RESTORE comes here and maximises it
        // again, with normalRect still A; a second one takes the other branch and puts it back at
        // A.
        if (r.iconic && r.restoreToZoomed) {
            Maximise(r, workArea);
        } else {
            Normalise(r);
        }
        break;
    case SW_SHOWNORMAL:
        Normalise(r);
        break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE: shown in the state it is in
        break;
    }
    r.visible = true;
}

// Origin and size are compared separately, because a pure move sends WM_MOVE without WM_SIZE, and
// a pure resize the reverse.
bool SameOrigin(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top; }

bool SameSize(const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Tells the sink, then the procedure, what changed. The sink hears a hide first and a show
// last, so a window is shown in its new state and place.
void AnnouncePlacement(HWND hwnd, const Placement& was, const Placement& now) {
    const bool moved = !SameOrigin(was.rect, now.rect);
    const bool sized = !SameSize(was.rect, now.rect);
    const bool newState = was.sizeType != now.sizeType;
    if (was.visible && !now.visible) NotifySink(hwnd, [](INativeSink& s) { s.OnNativeShow(false); });
    if (newState) NotifySink(hwnd, [&](INativeSink& s) { s.OnNativeState(static_cast<UINT>(now.sizeType)); });
    if (moved || sized) NotifySink(hwnd, [&](INativeSink& s) { s.OnNativeRect(now.rect); });
    if (!was.visible && now.visible) NotifySink(hwnd, [](INativeSink& s) { s.OnNativeShow(true); });
    // Coordinates are packed as 16-bit halves. For an origin of (-5, 10) the lParam is 0x000AFFFB,
    // and GET_X_LPARAM reads -5 back through its cast to short.
    if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(now.rect.left, now.rect.top));
    // A change of state alone still sends WM_SIZE: minimising keeps the rectangle, so `sized` is
    // false and only `newState` tells of it.
    if (!sized && !newState) return;
    // A minimised window has no client area to report, as on Windows.
    const LPARAM size = now.sizeType == SIZE_MINIMIZED
                            ? 0
                            : MAKELPARAM(now.rect.right - now.rect.left, now.rect.bottom - now.rect.top);
    SendMessageW(hwnd, WM_SIZE, now.sizeType, size);
}

// A window long; false for an index the layer does not keep.
bool ReadLong(const WindowRecord& r, int index, LONG_PTR* value) {
    switch (index) {
    case GWLP_WNDPROC:
        *value = reinterpret_cast<LONG_PTR>(r.proc);
        return true;
    case GWLP_USERDATA:
        *value = r.userData;
        return true;
    case GWL_STYLE:
        *value = static_cast<LONG_PTR>(ComposedStyle(r));
        return true;
    case GWL_EXSTYLE:
        *value = static_cast<LONG_PTR>(r.exStyle);
        return true;
    default:
        return false;
    }
}

void WriteLong(WindowRecord& r, int index, LONG_PTR value) {
    switch (index) {
    case GWLP_WNDPROC:
        r.proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_USERDATA:
        r.userData = value;
        break;
    case GWL_STYLE:
        // The flags in the record follow the new style too, so clearing WS_VISIBLE here makes
        // IsWindowVisible report FALSE.
        ApplyStyle(r, static_cast<DWORD>(value));
        break;
    case GWL_EXSTYLE:
        r.exStyle = static_cast<DWORD>(value);
        break;
    default:
        break;
    }
}

// A dead handle is reported ahead of a bad index, since without a record the index was never
// examined. On success the last error stays as it was.
void ReportLongFailure(bool found, bool known) {
    if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (found && !known) SetLastError(ERROR_INVALID_INDEX);
}

// A state flag of a living window; FALSE for dead handles.
BOOL ReadFlag(HWND hwnd, bool WindowRecord::*flag) {
    bool value = false;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { value = r.*flag; });
    return value ? TRUE : FALSE;
}

// A null title matches every window; otherwise the whole title has to match, without regard to
// case.
bool TitleMatches(const std::wstring& have, LPCWSTR want) { return want == nullptr || Folded(have) == Folded(want); }

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // cbSize must be the exact size of the struct. A name that is really an atom is refused,
    // because folding it would read from a meaningless address.
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXW) || wc->lpszClassName == nullptr ||
        IsAtom(wc->lpszClassName) || wc->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClassTable& table = Classes();
    // Held from the duplicate check to the insert, so two threads registering the same name cannot
    // both succeed.
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::wstring key = Folded(wc->lpszClassName);
    // The key is folded, so registering "Main" after "MAIN" fails as a duplicate.
    if (table.byName.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = table.nextAtom++;
    table.byName.emplace(key, WindowClass{wc->lpszClassName, atom, wc->lpfnWndProc});
    return atom;
}

// Builds the complete record, adds it to the table and only then sends WM_CREATE, so the procedure
// can already use the handle. Each failure returns null with the last error set, except when the
// procedure itself destroyed the window and did not return -1.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowClass cls;
    if (!FindClass(className, &cls)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    WindowTable& table = WindowTable::Instance();
    if (parent != nullptr && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    WindowRecord record;
    record.threadId = GetCurrentThreadId();
    // The record shares the queue of the creating thread; DestroyWindow later uses it to drop what
    // still waits for the window.
    record.queue = ThreadQueue::ForCurrentThread();
    record.className = cls.name;
    record.title = windowName != nullptr ? windowName : L"";
    record.proc = cls.proc;
    // The parent is kept as the owner, whose end takes this window with it. The desktop counts as
    // no owner.
    record.owner = parent == table.Desktop() ? nullptr : parent;
    ApplyStyle(record, style);
    record.exStyle = exStyle;
    const int left = x == CW_USEDEFAULT ? 0 : x;
    // The default in x decides for both coordinates, and the one in width for both sizes: with x =
    // CW_USEDEFAULT and y = 50 the window starts at (0, 0).
    const int top = x == CW_USEDEFAULT ? 0 : y;
    const int cx = width == CW_USEDEFAULT ? 0 : width;
    const int cy = width == CW_USEDEFAULT ? 0 : height;
    record.rect = RECT{left, top, left + cx, top + cy};
    // Replaces whatever ApplyStyle saved: it ran before the rectangle was known, so a window
    // created minimised or maximised would otherwise restore to an empty one.
    record.normalRect = record.rect;
    const HWND hwnd = table.Add(std::move(record));

    // Lives on this stack frame, so the procedure may use the lParam pointer only while it handles
    // WM_CREATE. It gets the resolved position and size, but the parent as the caller passed it.
    CREATESTRUCTW create{param, instance, menu, parent, cy, cx, top, left, static_cast<LONG>(style),
                         windowName, className, exStyle};
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        // Set after DestroyWindow, whose own calls can change the last error.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The procedure may have destroyed it already.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Runs in a fixed order: mark, destroy owned windows, hide, send the farewell messages, remove the
// record, then clear what other tables hold for the handle. The messages must come before the
// removal, since the procedure and its user data are found through the record.
BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<ThreadQueue> queue;
    bool again = false;
    const Access access = WriteOwned(hwnd, [&](WindowRecord& r) {
        // Reads and sets the mark in one write, so a nested call sees it set and stops at the
        // check below instead of sending WM_DESTROY twice.
        again = r.destroying;
        r.destroying = true;
        // Copied out now because the queue is still needed after the record has been removed.
        queue = r.queue;
    });
    if (access != Access::Ok) return FALSE;
    if (again) return FALSE;  // already on its way out (DestroyWindow from its own WM_DESTROY)

    const DWORD self = GetCurrentThreadId();
    // The handles are collected first, as destroying windows changes the table. Windows owned
    // across threads are passed over, since only their own thread may destroy them; one that dies
    // before its turn just makes the nested call return FALSE.
    const auto owned = WindowTable::Instance().Select(
        [&](const WindowRecord& r) { return r.owner == hwnd && r.threadId == self && !r.destroying; });
    for (const HWND child : owned) DestroyWindow(child);

    WindowTable::Instance().Write(hwnd, [](WindowRecord& r) { r.visible = false; });
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    win32::ReleaseDropTargetOf(hwnd);

    // Dead from here: the handle finds nothing, its timers, queued messages and waiting
    // senders are gone (senders get 0).
    WindowTable::Instance().Remove(hwnd);
    win32::KillWindowTimers(hwnd);
    queue->DropWindow(hwnd);
    ForgetActivation(hwnd);
    ForgetCapture(hwnd);
    return TRUE;
}

// Default handling for messages a procedure passes on. The 0 for everything else matters for
// WM_CREATE, where -1 would cancel the creation.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry extra information and are masked off to get the command: 0xF012
        // gives SC_MOVE (0xF010), and its low bits, 2, are HTCAPTION.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through the window's own procedure, which can handle WM_CLOSE and stay open;
            // the window is destroyed only if the message comes back to this function.
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_MOVE:
            // Only the pointer's move has a native counterpart; a keyboard move does nothing.
            // The drag takes the mouse, as Windows' move loop does: the capture ends first.
            if ((wParam & 0x000F) != HTCAPTION) break;
            // Sends WM_CAPTURECHANGED to the window losing the capture before the drag begins.
            if (GetCapture() != nullptr) ReleaseCapture();
            // By the mouse, lParam is the pointer's screen point.
            NotifySink(hwnd, [lParam](INativeSink& s) {
                s.OnNativeMoveDrag(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            });
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Returns 0 on failure, which can also be a genuine value such as unset user data; the last error
// is written only on failure.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    LONG_PTR value = 0;
    bool known = false;
    const bool found =
        WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { known = ReadLong(r, index, &value); });
    ReportLongFailure(found, known);
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR previous = 0;
    bool known = false;
    // Reads the old value and writes the new one in a single table write, so no other change can
    // fall between them.
    const auto change = [&](WindowRecord& r) {
        known = ReadLong(r, index, &previous);
        if (known) WriteLong(r, index, value);
    };
    if (index == GWLP_WNDPROC) {
        // Replacing the procedure is the owner's business; a null one would drop every message.
        if (value == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // WriteOwned reports a dead handle or a foreign thread itself, and the index is known to
        // be valid here. The other indexes, below, may be set from any thread.
        WriteOwned(hwnd, change);
        return previous;
    }
    ReportLongFailure(WindowTable::Instance().Write(hwnd, change), known);
    return previous;
}

BOOL IsWindow(HWND hwnd) {
    if (hwnd == nullptr) return FALSE;
    // Looks the handle up with an empty reader: being found is the whole answer.
    return WindowTable::Instance().Read(hwnd, [](const WindowRecord&) {}) ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return WindowTable::Instance().Desktop(); }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    DWORD threadId = 0;
    if (!WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { threadId = r.threadId; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // All windows in the table belong to this process, so its own id is right for each. On failure
    // processId is not written.
    if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
    return threadId;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    // Asked outside the table lock: the source may look windows up or ask the display.
    const bool mayMaximise = cmd == SW_MAXIMIZE || cmd == SW_RESTORE;
    // The empty rectangle is never applied: ApplyShowCommand uses the work area only for the two
    // commands tested above.
    const RECT workArea = mayMaximise ? win32::GetWorkAreaForWindow(hwnd) : RECT{};
    Placement was, now;
    const Access access = WriteOwned(hwnd, [&](WindowRecord& r) {
        was = PlacementOf(r);
        ApplyShowCommand(r, cmd, workArea);
        now = PlacementOf(r);
    });
    if (access != Access::Ok) return FALSE;
    AnnouncePlacement(hwnd, was, now);
    // FALSE means that the window was hidden before or that the call failed, so it does not tell
    // the two apart.
    return was.visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return ReadFlag(hwnd, &WindowRecord::visible); }

BOOL IsIconic(HWND hwnd) { return ReadFlag(hwnd, &WindowRecord::iconic); }

BOOL IsZoomed(HWND hwnd) { return ReadFlag(hwnd, &WindowRecord::zoomed); }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    // Checks the thread first, so a caller that may not disable the window does not send it
    // WM_CANCELMODE either.
    if (!enable && IsWindowEnabled(hwnd) && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
        SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
    }
    bool wasDisabled = false;
    bool changed = false;
    // Reads the state anew, because the WM_CANCELMODE handler may have disabled or destroyed the
    // window. If it is gone, both flags stay false and no WM_ENABLE follows.
    WriteOwned(hwnd, [&](WindowRecord& r) {
        wasDisabled = !r.enabled;
        changed = r.enabled != (enable != FALSE);
        r.enabled = enable != FALSE;
    });
    // As on Windows, the window hears of a change: a window waiting for its dialogs to end
    // needs no timer to look.
    if (changed) SendMessageW(hwnd, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) { return ReadFlag(hwnd, &WindowRecord::enabled); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Tested before the table is read, so the desktop's answer follows the monitor and not a
    // stored rectangle.
    if (hwnd == GetDesktopWindow()) {
        *rect = win32::PrimaryMonitorRect();  // the desktop is the primary monitor, as on Windows
        return TRUE;
    }
    if (!WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { *rect = r.rect; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Placement was, now;
    const Access access = WriteOwned(hwnd, [&](WindowRecord& r) {
        was = PlacementOf(r);
        const LONG width = r.rect.right - r.rect.left;
        const LONG height = r.rect.bottom - r.rect.top;
        // Moves with the old size, and the next step sizes from the new origin. {10, 20, 110, 70}
        // with x = 30, y = 40, cx = 200, cy = 100 becomes {30, 40, 130, 90} and then {30, 40, 230,
        // 140}.
        if ((flags & SWP_NOMOVE) == 0) r.rect = RECT{x, y, x + width, y + height};
        if ((flags & SWP_NOSIZE) == 0) {
            r.rect.right = r.rect.left + cx;
            r.rect.bottom = r.rect.top + cy;
        }
        // Of the z-order only the topmost bit is recorded; HWND_TOP, HWND_BOTTOM or another window
        // as insertAfter changes nothing in the record.
        if ((flags & SWP_NOZORDER) == 0) {
            if (insertAfter == HWND_TOPMOST) r.exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) r.exStyle &= ~WS_EX_TOPMOST;
        }
        if ((flags & SWP_SHOWWINDOW) != 0) r.visible = true;
        if ((flags & SWP_HIDEWINDOW) != 0) r.visible = false;
        now = PlacementOf(r);
    });
    if (access != Access::Ok) return FALSE;
    AnnouncePlacement(hwnd, was, now);
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    // The empty write serves as the ownership check and sets the last error when it fails.
    if (WriteOwned(hwnd, [](WindowRecord&) {}) != Access::Ok) return nullptr;
    const HWND previous = ExchangeCapture(GetCurrentThreadId(), hwnd);
    if (previous == hwnd) return previous;
    // The old grab goes before the new one is taken, so the display never sees two.
    if (previous != nullptr) NotifySink(previous, [](INativeSink& s) { s.OnNativeCapture(false); });
    NotifySink(hwnd, [](INativeSink& s) { s.OnNativeCapture(true); });
    // Sent last, when the table already names the new window, so GetCapture inside the handler
    // returns it.
    if (previous != nullptr) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture() {
    // The entry is cleared before anyone is told, so a handler that calls ReleaseCapture again
    // finds nothing and the calls cannot recurse. Having no capture counts as success.
    const HWND previous = ExchangeCapture(GetCurrentThreadId(), nullptr);
    if (previous == nullptr) return TRUE;
    NotifySink(previous, [](INativeSink& s) { s.OnNativeCapture(false); });
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    CaptureTable& table = Captures();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.byThread.find(GetCurrentThreadId());
    return it != table.byThread.end() ? it->second : nullptr;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF /*colorKey*/, BYTE alpha, DWORD flags) {
    bool layered = false;
    bool changed = false;
    const Access access = WriteOwned(hwnd, [&](WindowRecord& r) {
        layered = (r.exStyle & WS_EX_LAYERED) != 0;
        // Leaves the record unchanged; `layered`, set just before, tells the code below whether to
        // fail.
        if (!layered || (flags & LWA_ALPHA) == 0) return;
        changed = r.alpha != alpha;
        r.alpha = alpha;
    });
    if (access != Access::Ok) return FALSE;
    if (!layered) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Repeating the same alpha succeeds without calling the sink.
    if (changed) NotifySink(hwnd, [&](INativeSink& s) { s.OnNativeAlpha(alpha); });
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    WindowTable& table = WindowTable::Instance();
    const HWND desktop = table.Desktop();
    std::wstring wantedClass;
    if (className != nullptr) {
        WindowClass cls;
        // An atom is turned into its class name before the search, and one that names no class
        // ends it. A name given as text need not be registered; it then just matches no window.
        if (IsAtom(className) && !FindClass(className, &cls)) return nullptr;
        wantedClass = IsAtom(className) ? cls.name : className;
    }
    const auto found = table.Select([&](const WindowRecord& r) {
        // Passes over the desktop, windows already being destroyed and child windows, so a caller
        // does not get a handle that is on its way out.
        if (r.handle == desktop || r.destroying || (r.style & WS_CHILD) != 0) return false;
        if (className != nullptr && Folded(r.className) != Folded(wantedClass)) return false;
        return TitleMatches(r.title, windowName);
    });
    return found.empty() ? nullptr : found.front();
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    // An own copy, so the text handed to the sink stays valid during the call whatever happens to
    // the record.
    const std::wstring title = text != nullptr ? text : L"";
    if (WriteOwned(hwnd, [&](WindowRecord& r) { r.title = title; }) != Access::Ok) return FALSE;
    NotifySink(hwnd, [&](INativeSink& s) { s.OnNativeTitle(title.c_str()); });
    return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    if (text == nullptr || maxCount <= 0) return 0;
    std::wstring title;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { title = r.title; });
    // One place is kept for the null: "Hello" with maxCount 4 gives "Hel" and returns 3. A dead
    // handle leaves the title empty, so the buffer becomes an empty string.
    const size_t count = std::min(title.size(), static_cast<size_t>(maxCount - 1));
    title.copy(text, count);
    text[count] = L'\0';
    return static_cast<int>(count);
}

// Counts without the null, so a buffer for GetWindowTextW needs one more. The title may change
// between the two calls.
int GetWindowTextLengthW(HWND hwnd) {
    int length = 0;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { length = static_cast<int>(r.title.size()); });
    return length;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    RECT rc{};
    if (pt == nullptr || !GetWindowRect(hwnd, &rc)) return FALSE;
    // With the window at (100, 50), the screen point (130, 70) becomes (30, 20). On failure the
    // point keeps its value.
    pt->x -= rc.left;
    pt->y -= rc.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    RECT rc{};
    if (pt == nullptr || !GetWindowRect(hwnd, &rc)) return FALSE;
    pt->x += rc.left;
    pt->y += rc.top;
    return TRUE;
}

HWND GetForegroundWindow() {
    Activation& state = ActivationState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        Activation& state = ActivationState();
        // Held just for the assignment. The mutex is not recursive, so a sink that calls
        // GetForegroundWindow would deadlock if the lock were still held during NotifySink.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.foreground = hwnd;
    }
    DWORD threadId = 0;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { threadId = r.threadId; });
    // A window of another thread becomes the foreground window in the record, but its sink is
    // called only from the thread that owns it.
    if (threadId == GetCurrentThreadId()) NotifySink(hwnd, [](INativeSink& s) { s.OnNativeActivate(); });
    return TRUE;
}

BOOL AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL attach) {
    // Both threads need a message queue, as on Windows.
    if (attachFrom == attachTo || !ThreadQueue::ForThread(attachFrom) || !ThreadQueue::ForThread(attachTo)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Activation& state = ActivationState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto pair = std::make_pair(attachFrom, attachTo);
    if (attach) {
        // The set keeps a pair once, so after attaching twice a single detach ends it and a second
        // detach fails.
        state.attached.insert(pair);
        return TRUE;
    }
    if (state.attached.erase(pair) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace win32 {

// Owner thread only; null detaches. The record keeps a plain pointer and does not own the sink, so
// the sink must be detached before it is deleted.
bool SetNativeSink(HWND hwnd, INativeSink* sink) {
    return WriteOwned(hwnd, [&](WindowRecord& r) { r.sink = sink; }) == Access::Ok;
}

// Cleans up all that is recorded for a thread at once. Unlike DestroyWindow it sends no messages
// and calls no sinks; the windows just leave the table.
void ForgetThreadWindows(DWORD threadId) {
    for (const HWND hwnd : WindowTable::Instance().RemoveThread(threadId)) {
        KillWindowTimers(hwnd);
        ForgetActivation(hwnd);
    }
    // One call covers all the windows removed above, since SetCapture accepts only windows of the
    // calling thread.
    ExchangeCapture(threadId, nullptr);
    Activation& state = ActivationState();
    // Taken after the loop, because ForgetActivation locks the same mutex.
    std::lock_guard<std::mutex> lock(state.mutex);
    std::erase_if(state.attached, [&](const auto& pair) { return pair.first == threadId || pair.second == threadId; });
}

}  // namespace win32
