// The engine's exported functions: each finds its view and hands the call on. Calls with a
// handle the engine did not make (or already destroyed) do nothing and answer nothing.

#include <string>
#include <vector>

#include "CJsExecState.h"
#include "CWkeEngine.h"
#include "CWkeText.h"
#include "CWkeWebView.h"
#include "wke.h"

#define PELLORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CWkeEngine& Engine() { return CWkeEngine::Instance(); }
CWkeWebView* ViewOf(wkeWebView view) { return Engine().Find(view); }
std::wstring WideOf(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

PELLORA_EXPORT bool wkeInitializeEx(const wkeSettings*) { return true; }
// GTK scales by the monitor's own factor already.
PELLORA_EXPORT void wkeEnableHighDPISupport() {}
PELLORA_EXPORT void wkeShutdown() { Engine().Reset(); }

PELLORA_EXPORT void wkeSetHostContainerResolver(wkeHostContainerResolver resolver) { Engine().SetResolver(resolver); }

PELLORA_EXPORT void wkeSetAllowedOrigins(const wchar_t* const* origins, int count) {
    std::vector<std::string> list;
    for (int i = 0; origins != nullptr && i < count; ++i) list.push_back(wke::WideToUtf8(origins[i]));
    Engine().AllowList().Set(list);
}

PELLORA_EXPORT wkeWebView wkeCreateWebView() { return Engine().CreateView()->Handle(); }

PELLORA_EXPORT void wkeDestroyWebView(wkeWebView view) {
    if (CWkeWebView* v = ViewOf(view)) Engine().DestroyView(v);
}

PELLORA_EXPORT void wkeSetHandle(wkeWebView view, HWND hwnd) {
    if (CWkeWebView* v = ViewOf(view)) v->SetHandle(hwnd);
}

PELLORA_EXPORT void wkeSetHandleOffset(wkeWebView view, int x, int y) {
    if (CWkeWebView* v = ViewOf(view)) v->SetOffset(x, y);
}

// The view's top band of `height` pixels is its host's caption: presses there reach the host's
// window (and so the widget that moves it), not the page.
PELLORA_EXPORT void wkeSetCaptionHeight(wkeWebView view, int height) {
    if (CWkeWebView* v = ViewOf(view)) v->SetCaptionHeight(height);
}

PELLORA_EXPORT void wkeSetTransparent(wkeWebView view, bool transparent) {
    if (CWkeWebView* v = ViewOf(view)) v->SetTransparent(transparent);
}

// No window of the engine's own is ever made: a page asking for one always goes to the
// create-view callback (and nowhere without one), whatever is set here.
PELLORA_EXPORT void wkeSetNavigationToNewWindowEnable(wkeWebView, bool) {}

#define PELLORA_WKE_ON(name, member, type)                                        \
    PELLORA_EXPORT void name(wkeWebView view, type callback, void* param) {       \
        if (CWkeWebView* v = ViewOf(view)) v->member = {callback, param};         \
    }
PELLORA_WKE_ON(wkeOnLoadUrlFail, onLoadUrlFail, wkeLoadUrlFailCallback)
PELLORA_WKE_ON(wkeOnLoadingFinish, onLoadingFinish, wkeLoadingFinishCallback)
PELLORA_WKE_ON(wkeOnCreateView, onCreateView, wkeCreateViewCallback)
PELLORA_WKE_ON(wkeOnPaintUpdated, onPaintUpdated, wkePaintUpdatedCallback)
PELLORA_WKE_ON(wkeOnLoadUrlBegin, onLoadUrlBegin, wkeLoadUrlBeginCallback)
PELLORA_WKE_ON(wkeOnLoadUrlEnd, onLoadUrlEnd, wkeLoadUrlEndCallback)
PELLORA_WKE_ON(wkeOnURLChanged, onURLChanged, wkeURLChangedCallback)
#undef PELLORA_WKE_ON

// Paths count for a view whose page was not made yet (before its first load or attach).
PELLORA_EXPORT void wkeSetCookieJarFullPath(wkeWebView view, const wchar_t* path) {
    if (CWkeWebView* v = ViewOf(view)) v->SetCookieFile(wke::WideToUtf8(path));
}

PELLORA_EXPORT void wkeSetLocalStorageFullPath(wkeWebView view, const wchar_t* path) {
    if (CWkeWebView* v = ViewOf(view)) v->SetStorageFile(wke::WideToUtf8(path));
}

PELLORA_EXPORT void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings) {
    CWkeWebView* v = ViewOf(view);
    if (v != nullptr && settings != nullptr) v->SetBackground(settings->bgColor);
}

PELLORA_EXPORT void wkeLoadURLW(wkeWebView view, const wchar_t* url) {
    if (CWkeWebView* v = ViewOf(view)) v->LoadUrl(WideOf(url));
}

PELLORA_EXPORT bool wkeIsLoadingSucceeded(wkeWebView view) {
    const CWkeWebView* v = ViewOf(view);
    return v != nullptr && v->IsLoadingSucceeded();
}

PELLORA_EXPORT void wkeStopLoading(wkeWebView view) {
    if (CWkeWebView* v = ViewOf(view)) v->StopLoading();
}

PELLORA_EXPORT void wkeResize(wkeWebView view, int width, int height) {
    if (CWkeWebView* v = ViewOf(view)) v->Resize(width, height);
}

// The cairo image surface of the page's last picture (taken when its load finished), not a
// device context; null before. Owned by the view.
PELLORA_EXPORT void* wkeGetViewDC(wkeWebView view) {
    const CWkeWebView* v = ViewOf(view);
    return v != nullptr ? v->Picture() : nullptr;
}

PELLORA_EXPORT int wkeContentsWidth(wkeWebView view) {
    const CWkeWebView* v = ViewOf(view);
    return v != nullptr ? v->ContentsWidth() : 0;
}

PELLORA_EXPORT int wkeContentsHeight(wkeWebView view) {
    const CWkeWebView* v = ViewOf(view);
    return v != nullptr ? v->ContentsHeight() : 0;
}

// The view is a native child: GTK gives it its pointer and keys itself, so forwarded input is
// not handled here (false: the caller's own handling follows).
PELLORA_EXPORT bool wkeFireMouseEvent(wkeWebView, unsigned int, int, int, unsigned int) { return false; }
PELLORA_EXPORT bool wkeMouseEvent(wkeWebView, unsigned int, int, int, unsigned int) { return false; }
PELLORA_EXPORT bool wkeFireMouseWheelEvent(wkeWebView, int, int, int, unsigned int) { return false; }
PELLORA_EXPORT bool wkeFireKeyDownEvent(wkeWebView, unsigned int, unsigned int, bool) { return false; }
PELLORA_EXPORT bool wkeFireKeyUpEvent(wkeWebView, unsigned int, unsigned int, bool) { return false; }
PELLORA_EXPORT bool wkeFireKeyPressEvent(wkeWebView, unsigned int, unsigned int, bool) { return false; }

PELLORA_EXPORT void wkeSetFocus(wkeWebView view) {
    if (CWkeWebView* v = ViewOf(view)) v->SetFocus();
}
PELLORA_EXPORT void wkeKillFocus(wkeWebView) {}
// GTK places the input method of the native child itself.
PELLORA_EXPORT wkeRect wkeGetCaret(wkeWebView) { return wkeRect{0, 0, 0, 0}; }
// GTK sets the native child's cursor itself: the arrow is answered.
PELLORA_EXPORT int wkeGetCursorInfoType(wkeWebView) { return 0; }

// Runs without waiting for the page: the answer is always undefined.
PELLORA_EXPORT jsValue wkeRunJSW(wkeWebView view, const wchar_t* script) {
    if (CWkeWebView* v = ViewOf(view)) v->RunScript(WideOf(script));
    return wke::JsUndefined();
}

PELLORA_EXPORT void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int) {
    if (name != nullptr) Engine().Bind(name, fn, nullptr);
}

PELLORA_EXPORT void wkeJsBindFunction(const char* name, jsNativeFunction fn, void* param, unsigned int) {
    if (name != nullptr) Engine().Bind(name, fn, param);
}

PELLORA_EXPORT jsValue jsArg(jsExecState es, int index) { return wke::JsArg(es, index); }
PELLORA_EXPORT int jsToInt(jsExecState es, jsValue value) { return wke::JsToInt(es, value); }
PELLORA_EXPORT const wchar_t* jsToTempStringW(jsExecState es, jsValue value) { return wke::JsToStringW(es, value); }
PELLORA_EXPORT const wchar_t* jsToStringW(jsExecState es, jsValue value) { return wke::JsToStringW(es, value); }
PELLORA_EXPORT wkeWebView jsGetWebView(jsExecState es) { return wke::JsGetWebView(es); }
PELLORA_EXPORT jsValue jsUndefined() { return wke::JsUndefined(); }
