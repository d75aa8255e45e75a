/*
 * Stands in for the web engine by recording each view's state in memory and running callbacks only
 * when a test asks. Code under test calls the function table, whose entries find the one live fake
 * through g_current and write into the View that matches the handle. The test then calls the
 * scripting methods, which look up the same View, update it and invoke the callback stored there.
 * Nothing is loaded, drawn or executed, so a load stays unfinished until the test ends it. A fake
 * must therefore be alive whenever a table entry that uses its state is called.
 */
#include "FakeWebEngine.h"

#include <cstdlib>
#include <cstdio>

#include "CWkeText.h"

namespace testing_support {

namespace {

// The fake the table's functions reach; set for the fake's lifetime.
FakeWebEngine* g_current = nullptr;

// Constructing a std::wstring from a null pointer is undefined, so null is recorded as an empty
// string.
std::wstring WideOf(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

// A second live fake would redirect the first one's table entries to itself, so this aborts with a
// message, in builds without asserts too.
FakeWebEngine::FakeWebEngine() {
    if (g_current != nullptr) {
        std::fprintf(stderr, "FakeWebEngine: one at a time\n");
        std::abort();
    }
    g_current = this;
    FillTable();
}

// Current() dereferences g_current unchecked, so a table entry that needs the fake must not be
// called after this point.
FakeWebEngine::~FakeWebEngine() { g_current = nullptr; }

FakeWebEngine& FakeWebEngine::Current() { return *g_current; }

// Gives null for an unknown or already destroyed handle, which turns most calls on such a view
// into no-ops. The returned pointer survives growth of m_views, because the vector holds
// unique_ptrs and the View itself does not move.
FakeWebEngine::View* FakeWebEngine::Live(wkeWebView view) {
    for (const auto& v : m_views) {
        if (v->handle == view && !v->destroyed) return v.get();
    }
    return nullptr;
}

// Unlike Live, this also returns destroyed views, so a test can still inspect what a view was told
// before it went away.
const FakeWebEngine::View* FakeWebEngine::Find(wkeWebView view) const {
    for (const auto& v : m_views) {
        if (v->handle == view) return v.get();
    }
    return nullptr;
}

// Destroyed views stay in m_views, so its size would count too many.
size_t FakeWebEngine::LiveViews() const {
    size_t live = 0;
    for (const auto& v : m_views) live += v->destroyed ? 0 : 1;
    return live;
}

// The result is stored before the callback runs, so a callback that asks wkeIsLoadingSucceeded
// sees the new value. No check is made that a load was ever started.
void FakeWebEngine::FinishLoad(wkeWebView view, bool success) {
    View* v = Live(view);
    if (v == nullptr) return;
    v->succeeded = success;
    if (v->onLoadingFinish.fn == nullptr) return;
    v->onLoadingFinish.fn(view, v->onLoadingFinish.param, v->pageUrl.c_str(),
                          success ? WKE_LOADING_SUCCEEDED : WKE_LOADING_FAILED, L"");
}

// Only the failure callback runs here; a test that also wants the finish callback has to call
// FinishLoad itself.
void FakeWebEngine::FailLoad(wkeWebView view) {
    View* v = Live(view);
    if (v == nullptr) return;
    v->succeeded = false;
    if (v->onLoadUrlFail.fn != nullptr) v->onLoadUrlFail.fn(view, v->onLoadUrlFail.param, v->pageUrl.c_str());
}

wkeWebView FakeWebEngine::AskNewView(wkeWebView view, const std::wstring& url) {
    View* v = Live(view);
    if (v == nullptr || v->onCreateView.fn == nullptr) return nullptr;
    const wkeWebView answer = v->onCreateView.fn(view, v->onCreateView.param, WKE_NAVIGATION_TYPE_LINKCLICK, url.c_str());
    // Looked up after the callback because the callback may have just created this view. A null,
    // unknown or destroyed answer is still returned to the test, but no load is recorded for it.
    if (View* target = Live(answer)) {
        target->loads.push_back(url);
        target->pageUrl = url;
    }
    return answer;
}

bool FakeWebEngine::BeginRequest(wkeWebView view, const std::string& url) {
    View* v = Live(view);
    if (v == nullptr || v->onLoadUrlBegin.fn == nullptr) return false;
    // The last argument is null, so the callback gets the view and URL but no request object.
    return v->onLoadUrlBegin.fn(view, v->onLoadUrlBegin.param, url.c_str(), nullptr);
}

void FakeWebEngine::EndRequest(wkeWebView view, const std::string& url) {
    View* v = Live(view);
    if (v != nullptr && v->onLoadUrlEnd.fn != nullptr) v->onLoadUrlEnd.fn(view, v->onLoadUrlEnd.param, url.c_str(), nullptr);
}

void FakeWebEngine::Paint(wkeWebView view, int x, int y, int cx, int cy) {
    View* v = Live(view);
    if (v != nullptr && v->onPaintUpdated.fn != nullptr) v->onPaintUpdated.fn(view, v->onPaintUpdated.param, x, y, cx, cy);
}

// Nothing is added to loads, since this is a move the page made and not one the host asked for.
// CallBound checks pageUrl, so moving to an origin outside the list makes later bound calls return
// false.
void FakeWebEngine::ChangeUrl(wkeWebView view, const std::wstring& url) {
    View* v = Live(view);
    if (v == nullptr) return;
    v->pageUrl = url;
    if (v->onURLChanged.fn != nullptr) v->onURLChanged.fn(view, v->onURLChanged.param, url.c_str());
}

void FakeWebEngine::SetContentsSize(wkeWebView view, int width, int height) {
    View* v = Live(view);
    if (v == nullptr) return;
    v->contentsWidth = width;
    v->contentsHeight = height;
}

// The origin is taken from the page shown at the time of the call, not from when the function was
// bound. The state record lives on this stack frame, so a bound function must not keep a pointer
// to it after returning.
bool FakeWebEngine::CallBound(wkeWebView view, const std::string& name, std::vector<CJsArg> args) {
    const View* v = Live(view);
    if (v == nullptr || !m_allowList.Allows(wke::WideToUtf8(v->pageUrl.c_str()))) return false;
    jsExecStateRecord es;
    es.view = view;
    es.args = std::move(args);
    return m_bindings.Call(name, &es);
}

// Ignores the allow list: a name can be bound here and still be refused by CallBound.
bool FakeWebEngine::IsBound(const std::string& name) const {
    for (const auto& bound : m_bindings.Names()) {
        if (bound == name) return true;
    }
    return false;
}

// The lambdas capture nothing, because only such lambdas convert to the plain function pointers
// the table holds; that is why they reach the fake through Current().
void FakeWebEngine::FillTable() {
    wkeFunctionTable& t = m_table;
    t.wkeInitializeEx = [](const wkeSettings*) {
        ++Current().initializeCount;
        return true;
    };
    t.wkeEnableHighDPISupport = [] { ++Current().highDpiCount; };
    t.wkeShutdown = [] { ++Current().shutdownCount; };
    t.wkeSetHostContainerResolver = [](wkeHostContainerResolver) {};
    t.wkeSetAllowedOrigins = [](const wchar_t* const* origins, int count) {
        std::vector<std::string> list;
        // A null array or a count of zero or less gives an empty list.
        for (int i = 0; origins != nullptr && i < count; ++i) list.push_back(wke::WideToUtf8(origins[i]));
        Current().m_allowList.Set(list);
    };
    t.wkeCreateWebView = []() -> wkeWebView {
        FakeWebEngine& self = Current();
        if (self.m_createFails) return nullptr;
        auto view = std::make_unique<View>();
        // A distinct, never dereferenced handle per view.
        view->handle = reinterpret_cast<wkeWebView>(view.get());
        self.m_views.push_back(std::move(view));
        // The local pointer was moved from on the line above, so the handle is read back from the
        // vector.
        return self.m_views.back()->handle;
    };
    t.wkeDestroyWebView = [](wkeWebView view) {
        // The record is only marked, not freed. Its address is the handle, so keeping it also
        // stops a later view from getting the same handle. A second destroy finds no live view and
        // does nothing.
        if (View* v = Current().Live(view)) v->destroyed = true;
    };
    t.wkeSetHandle = [](wkeWebView view, HWND hwnd) {
        if (View* v = Current().Live(view)) v->hwnd = hwnd;
    };
    t.wkeSetHandleOffset = [](wkeWebView view, int x, int y) {
        if (View* v = Current().Live(view)) v->x = x, v->y = y;
    };
    t.wkeSetCaptionHeight = [](wkeWebView view, int height) {
        if (View* v = Current().Live(view)) v->captionHeight = height;
    };
    t.wkeSetTransparent = [](wkeWebView view, bool transparent) {
        if (View* v = Current().Live(view)) v->transparent = transparent;
    };
    t.wkeSetNavigationToNewWindowEnable = [](wkeWebView view, bool enable) {
        if (View* v = Current().Live(view)) v->newWindowEnabled = enable;
    };
// Each use defines one registration entry that stores the callback with its param. Registering
// again replaces the earlier pair, and a null callback turns the notification off.
#define PELLORA_FAKE_ON(name, member, type)                             \
    t.name = [](wkeWebView view, type callback, void* param) {          \
        if (View* v = Current().Live(view)) v->member = {callback, param}; \
    };
    PELLORA_FAKE_ON(wkeOnLoadUrlFail, onLoadUrlFail, wkeLoadUrlFailCallback)
    PELLORA_FAKE_ON(wkeOnLoadingFinish, onLoadingFinish, wkeLoadingFinishCallback)
    PELLORA_FAKE_ON(wkeOnCreateView, onCreateView, wkeCreateViewCallback)
    PELLORA_FAKE_ON(wkeOnPaintUpdated, onPaintUpdated, wkePaintUpdatedCallback)
    PELLORA_FAKE_ON(wkeOnLoadUrlBegin, onLoadUrlBegin, wkeLoadUrlBeginCallback)
    PELLORA_FAKE_ON(wkeOnLoadUrlEnd, onLoadUrlEnd, wkeLoadUrlEndCallback)
    PELLORA_FAKE_ON(wkeOnURLChanged, onURLChanged, wkeURLChangedCallback)
#undef PELLORA_FAKE_ON
    t.wkeSetCookieJarFullPath = [](wkeWebView view, const wchar_t* path) {
        if (View* v = Current().Live(view)) v->cookiePath = WideOf(path);
    };
    t.wkeSetLocalStorageFullPath = [](wkeWebView view, const wchar_t* path) {
        if (View* v = Current().Live(view)) v->storagePath = WideOf(path);
    };
    t.wkeSetViewSettings = [](wkeWebView view, const wkeViewSettings* settings) {
        View* v = Current().Live(view);
        if (v == nullptr || settings == nullptr) return;
        // Tells a background colour explicitly set to 0 apart from settings that were never given.
        v->hasSettings = true;
        v->bgColor = settings->bgColor;
    };
    // Records the request and clears the earlier result without running a callback. For example,
    // after a successful load, a second wkeLoadURLW makes wkeIsLoadingSucceeded false until
    // FinishLoad(view, true).
    t.wkeLoadURLW = [](wkeWebView view, const wchar_t* url) {
        View* v = Current().Live(view);
        if (v == nullptr) return;
        v->loads.push_back(WideOf(url));
        v->pageUrl = WideOf(url);
        v->succeeded = false;
    };
    t.wkeIsLoadingSucceeded = [](wkeWebView view) {
        const View* v = Current().Live(view);
        return v != nullptr && v->succeeded;
    };
    // Only counts the call; the callbacks stay registered, so a test can still deliver an end that
    // arrives after the stop.
    t.wkeStopLoading = [](wkeWebView view) {
        if (View* v = Current().Live(view)) ++v->stops;
    };
    t.wkeResize = [](wkeWebView view, int width, int height) {
        if (View* v = Current().Live(view)) v->width = width, v->height = height;
    };
    t.wkeGetViewDC = [](wkeWebView) -> void* { return nullptr; };
    // The contents size comes from SetContentsSize alone; wkeResize does not affect it, and it is
    // 0 until set.
    t.wkeContentsWidth = [](wkeWebView view) {
        const View* v = Current().Live(view);
        return v != nullptr ? v->contentsWidth : 0;
    };
    t.wkeContentsHeight = [](wkeWebView view) {
        const View* v = Current().Live(view);
        return v != nullptr ? v->contentsHeight : 0;
    };
    // Input events are neither recorded nor passed on, and each is answered with false.
    t.wkeFireMouseEvent = [](wkeWebView, unsigned int, int, int, unsigned int) { return false; };
    t.wkeMouseEvent = [](wkeWebView, unsigned int, int, int, unsigned int) { return false; };
    t.wkeFireMouseWheelEvent = [](wkeWebView, int, int, int, unsigned int) { return false; };
    t.wkeFireKeyDownEvent = [](wkeWebView, unsigned int, unsigned int, bool) { return false; };
    t.wkeFireKeyUpEvent = [](wkeWebView, unsigned int, unsigned int, bool) { return false; };
    t.wkeFireKeyPressEvent = [](wkeWebView, unsigned int, unsigned int, bool) { return false; };
    t.wkeSetFocus = [](wkeWebView view) {
        if (View* v = Current().Live(view)) v->focused = true;
    };
    t.wkeKillFocus = [](wkeWebView view) {
        if (View* v = Current().Live(view)) v->focused = false;
    };
    t.wkeGetCaret = [](wkeWebView) { return wkeRect{0, 0, 0, 0}; };
    t.wkeGetCursorInfoType = [](wkeWebView) { return 0; };
    // The script text is kept for the test to read but never run, so the result is undefined
    // whatever the script says.
    t.wkeRunJSW = [](wkeWebView view, const wchar_t* script) {
        if (View* v = Current().Live(view)) v->scripts.push_back(WideOf(script));
        return wke::JsUndefined();
    };
    // Both bind entries fill the same m_bindings; this one has no param to pass, so it stores
    // null. The final argument is ignored in both.
    t.jsBindFunction = [](const char* name, jsNativeFunction fn, unsigned int) {
        if (name != nullptr) Current().m_bindings.Bind(name, fn, nullptr);
    };
    t.wkeJsBindFunction = [](const char* name, jsNativeFunction fn, void* param, unsigned int) {
        if (name != nullptr) Current().m_bindings.Bind(name, fn, param);
    };
    // These entries are the wke helpers themselves, not fakes, so a bound function reads the
    // record built by CallBound through them. Both string entries share one function.
    t.jsArg = wke::JsArg;
    t.jsToInt = wke::JsToInt;
    t.jsToTempStringW = wke::JsToStringW;
    t.jsToStringW = wke::JsToStringW;
    t.jsGetWebView = wke::JsGetWebView;
    t.jsUndefined = wke::JsUndefined;
}

}  // namespace testing_support
