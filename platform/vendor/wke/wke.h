#pragma once
// The web engine's C interface: the types its calls use and the table of its functions that
// start-up fills from the plug-in "node.so". Wide strings are wchar_t (UTF-32 here); URLs handed
// to request callbacks are UTF-8. Every call and every callback runs on the UI thread.

#include <cstdint>

#include "WinTypes.h"

extern "C" {

struct wkeWebViewRecord;
// One web view; made by wkeCreateWebView, gone after wkeDestroyWebView.
using wkeWebView = wkeWebViewRecord*;

struct jsExecStateRecord;
// The call of a bound native function: its view and its arguments. Valid while the native
// function runs.
using jsExecState = jsExecStateRecord*;
// A value of the calling page, read through its exec state; meaningless outside it.
using jsValue = int64_t;

// A request of the page, as the URL callbacks see it.
using wkeNetJob = void*;

struct wkeRect {
    int x;
    int y;
    int w;
    int h;
};

// Start-up settings for wkeInitializeEx; `mask` says which members are set (none yet).
struct wkeSettings {
    unsigned int mask;
};

// View settings: `size` is the record's size in bytes (0 is accepted), `bgColor` ARGB.
struct wkeViewSettings {
    int size;
    unsigned int bgColor;
};

// Mouse and key flags as the Windows messages carry them.
enum wkeMouseFlags : unsigned int {
    WKE_LBUTTON = 0x01,
    WKE_RBUTTON = 0x02,
    WKE_SHIFT = 0x04,
    WKE_CONTROL = 0x08,
    WKE_MBUTTON = 0x10,
};
enum wkeKeyFlags : unsigned int {
    WKE_EXTENDED = 0x0100,
    WKE_REPEAT = 0x4000,
};

// How a page asked for a new view.
enum wkeNavigationType : int {
    WKE_NAVIGATION_TYPE_LINKCLICK = 0,
    WKE_NAVIGATION_TYPE_FORMSUBMITTE = 1,
    WKE_NAVIGATION_TYPE_BACKFORWARD = 2,
    WKE_NAVIGATION_TYPE_RELOAD = 3,
    WKE_NAVIGATION_TYPE_FORMRESUBMITT = 4,
    WKE_NAVIGATION_TYPE_OTHER = 5,
};

enum wkeLoadingResult : int {
    WKE_LOADING_SUCCEEDED = 0,
    WKE_LOADING_FAILED = 1,
    WKE_LOADING_CANCELED = 2,
};

// The main frame's load failed (before or while loading).
using wkeLoadUrlFailCallback = void (*)(wkeWebView view, void* param, const wchar_t* url);
// The main frame's load ended; wkeIsLoadingSucceeded tells how.
using wkeLoadingFinishCallback = void (*)(wkeWebView view, void* param, const wchar_t* url,
                                          wkeLoadingResult result, const wchar_t* failedReason);
// The page asks for a new view; the answer shows the page (null: nowhere).
using wkeCreateViewCallback = wkeWebView (*)(wkeWebView view, void* param, wkeNavigationType navigationType,
                                             const wchar_t* url);
// The view's picture changed in the rectangle given (view pixels).
using wkePaintUpdatedCallback = void (*)(wkeWebView view, void* param, int x, int y, int cx, int cy);
// A request begins; true: the callback took it over (the engine then does not load it).
using wkeLoadUrlBeginCallback = bool (*)(wkeWebView view, void* param, const char* url, wkeNetJob job);
// A request ended.
using wkeLoadUrlEndCallback = void (*)(wkeWebView view, void* param, const char* url, wkeNetJob job);
// The main frame's URL changed.
using wkeURLChangedCallback = void (*)(wkeWebView view, void* param, const wchar_t* url);

// A native function a page can call as window.<name>(args...). `param` is the one given to
// wkeJsBindFunction (null for jsBindFunction). The answer reaches no page: page calls return
// undefined at once, the native function runs after.
using jsNativeFunction = jsValue (*)(jsExecState es, void* param);

// Gives the container (a GtkContainer, for instance the GtkFixed of the host's native children)
// that wkeSetHandle puts a view into for a window; null: the window has none.
using wkeHostContainerResolver = void* (*)(HWND hwnd);

}  // extern "C"

// Every function of the table: return type, name, parameters. The loader resolves them by
// name; the plug-in exports each of them.
#define PELLORA_WKE_FUNCTIONS(X)                                                                    \
    X(bool, wkeInitializeEx, (const wkeSettings* settings))                                         \
    X(void, wkeEnableHighDPISupport, ())                                                            \
    X(void, wkeShutdown, ())                                                                        \
    X(void, wkeSetHostContainerResolver, (wkeHostContainerResolver resolver))                       \
    X(void, wkeSetAllowedOrigins, (const wchar_t* const* origins, int count))                       \
    X(wkeWebView, wkeCreateWebView, ())                                                             \
    X(void, wkeDestroyWebView, (wkeWebView view))                                                   \
    X(void, wkeSetHandle, (wkeWebView view, HWND hwnd))                                             \
    X(void, wkeSetHandleOffset, (wkeWebView view, int x, int y))                                    \
    X(void, wkeSetCaptionHeight, (wkeWebView view, int height))                                     \
    X(void, wkeSetTransparent, (wkeWebView view, bool transparent))                                 \
    X(void, wkeSetNavigationToNewWindowEnable, (wkeWebView view, bool enable))                      \
    X(void, wkeOnLoadUrlFail, (wkeWebView view, wkeLoadUrlFailCallback callback, void* param))      \
    X(void, wkeOnLoadingFinish, (wkeWebView view, wkeLoadingFinishCallback callback, void* param))  \
    X(void, wkeOnCreateView, (wkeWebView view, wkeCreateViewCallback callback, void* param))        \
    X(void, wkeOnPaintUpdated, (wkeWebView view, wkePaintUpdatedCallback callback, void* param))    \
    X(void, wkeOnLoadUrlBegin, (wkeWebView view, wkeLoadUrlBeginCallback callback, void* param))    \
    X(void, wkeOnLoadUrlEnd, (wkeWebView view, wkeLoadUrlEndCallback callback, void* param))        \
    X(void, wkeOnURLChanged, (wkeWebView view, wkeURLChangedCallback callback, void* param))        \
    X(void, wkeSetCookieJarFullPath, (wkeWebView view, const wchar_t* path))                        \
    X(void, wkeSetLocalStorageFullPath, (wkeWebView view, const wchar_t* path))                     \
    X(void, wkeSetViewSettings, (wkeWebView view, const wkeViewSettings* settings))                 \
    X(void, wkeLoadURLW, (wkeWebView view, const wchar_t* url))                                     \
    X(bool, wkeIsLoadingSucceeded, (wkeWebView view))                                               \
    X(void, wkeStopLoading, (wkeWebView view))                                                      \
    X(void, wkeResize, (wkeWebView view, int width, int height))                                    \
    X(void*, wkeGetViewDC, (wkeWebView view))                                                       \
    X(int, wkeContentsWidth, (wkeWebView view))                                                     \
    X(int, wkeContentsHeight, (wkeWebView view))                                                    \
    X(bool, wkeFireMouseEvent, (wkeWebView view, unsigned int message, int x, int y, unsigned int flags)) \
    X(bool, wkeMouseEvent, (wkeWebView view, unsigned int message, int x, int y, unsigned int flags)) \
    X(bool, wkeFireMouseWheelEvent, (wkeWebView view, int x, int y, int delta, unsigned int flags)) \
    X(bool, wkeFireKeyDownEvent, (wkeWebView view, unsigned int virtualKeyCode, unsigned int flags, bool systemKey)) \
    X(bool, wkeFireKeyUpEvent, (wkeWebView view, unsigned int virtualKeyCode, unsigned int flags, bool systemKey)) \
    X(bool, wkeFireKeyPressEvent, (wkeWebView view, unsigned int charCode, unsigned int flags, bool systemKey)) \
    X(void, wkeSetFocus, (wkeWebView view))                                                         \
    X(void, wkeKillFocus, (wkeWebView view))                                                        \
    X(wkeRect, wkeGetCaret, (wkeWebView view))                                                      \
    X(int, wkeGetCursorInfoType, (wkeWebView view))                                                 \
    X(jsValue, wkeRunJSW, (wkeWebView view, const wchar_t* script))                                 \
    X(void, jsBindFunction, (const char* name, jsNativeFunction fn, unsigned int argCount))         \
    X(void, wkeJsBindFunction, (const char* name, jsNativeFunction fn, void* param, unsigned int argCount)) \
    X(jsValue, jsArg, (jsExecState es, int index))                                                  \
    X(int, jsToInt, (jsExecState es, jsValue value))                                                \
    X(const wchar_t*, jsToTempStringW, (jsExecState es, jsValue value))                             \
    X(const wchar_t*, jsToStringW, (jsExecState es, jsValue value))                                 \
    X(wkeWebView, jsGetWebView, (jsExecState es))                                                   \
    X(jsValue, jsUndefined, ())

// The engine's functions, filled by the loader (or a test's fake). All null until filled.
struct wkeFunctionTable {
#define PELLORA_WKE_MEMBER(ret, name, params) ret(*name) params = nullptr;
    PELLORA_WKE_FUNCTIONS(PELLORA_WKE_MEMBER)
#undef PELLORA_WKE_MEMBER
};
