#pragma once
// A web engine for tests: fills the engine's function table with functions that record what
// the caller asked and let the test script what the engine answers: loads that finish, fail or
// come late, pages asking for a new view, requests beginning and ending, repaints, URL changes,
// and pages calling bound native functions (allowed by the same origin list as the real
// engine). One fake at a time: it is the table's engine from construction to destruction.
// UI thread only.
//
//   FakeWebEngine engine;
//   const wkeFunctionTable& wke = engine.Table();
//   wkeWebView view = wke.wkeCreateWebView();
//   wke.wkeOnLoadingFinish(view, OnFinish, &record);
//   wke.wkeLoadURLW(view, L"https://svc.test/page");
//   engine.FinishLoad(view, true);              // OnFinish runs; wkeIsLoadingSucceeded is true

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CJsBindings.h"
#include "CJsExecState.h"
#include "COriginAllowList.h"
#include "wke.h"

namespace testing_support {

class FakeWebEngine {
public:
    // What a view was told, and the callbacks it holds.
    struct View {
        wkeWebView handle = nullptr;
        bool destroyed = false;
        HWND hwnd = nullptr;
        int x = 0, y = 0, width = 0, height = 0;
        int captionHeight = 0;  // the band whose presses go to the host
        bool transparent = false;
        bool newWindowEnabled = true;
        bool hasSettings = false;
        unsigned int bgColor = 0;
        std::wstring cookiePath, storagePath;
        std::vector<std::wstring> loads;    // every wkeLoadURLW, in order
        std::vector<std::wstring> scripts;  // every wkeRunJSW, in order
        std::wstring pageUrl;               // the page shown: the last load or URL change
        int stops = 0;
        bool succeeded = false;
        bool focused = false;
        int contentsWidth = 0, contentsHeight = 0;

        template <class F>
        struct Callback {
            F fn = nullptr;
            void* param = nullptr;
        };
        Callback<wkeLoadUrlFailCallback> onLoadUrlFail;
        Callback<wkeLoadingFinishCallback> onLoadingFinish;
        Callback<wkeCreateViewCallback> onCreateView;
        Callback<wkePaintUpdatedCallback> onPaintUpdated;
        Callback<wkeLoadUrlBeginCallback> onLoadUrlBegin;
        Callback<wkeLoadUrlEndCallback> onLoadUrlEnd;
        Callback<wkeURLChangedCallback> onURLChanged;
    };

    FakeWebEngine();
    ~FakeWebEngine();
    FakeWebEngine(const FakeWebEngine&) = delete;
    FakeWebEngine& operator=(const FakeWebEngine&) = delete;

    const wkeFunctionTable& Table() const { return m_table; }

    // --- scripted outcomes ---
    // wkeCreateWebView answers null while set.
    void SetCreateFails(bool fails) { m_createFails = fails; }
    // The load ends: wkeIsLoadingSucceeded becomes `success`, then the finish callback runs.
    // Also after wkeStopLoading (a late end).
    void FinishLoad(wkeWebView view, bool success);
    // The load fails: wkeIsLoadingSucceeded becomes false, then the failure callback runs.
    void FailLoad(wkeWebView view);
    // The page asks for a new view for `url`: the create-view callback's answer (null without
    // one). The fake loads `url` into the answered view, as the engine does.
    wkeWebView AskNewView(wkeWebView view, const std::wstring& url);
    // A request begins: the begin callback's answer (false without one).
    bool BeginRequest(wkeWebView view, const std::string& url);
    void EndRequest(wkeWebView view, const std::string& url);
    void Paint(wkeWebView view, int x, int y, int cx, int cy);
    // The main frame moved to `url` (pageUrl follows), then the URL callback runs.
    void ChangeUrl(wkeWebView view, const std::wstring& url);
    void SetContentsSize(wkeWebView view, int width, int height);

    // --- the page's script ---
    // The page of `view` calls window.<name>(args...): true when a bound function ran (the
    // name is bound and the page's origin is allowed).
    bool CallBound(wkeWebView view, const std::string& name, std::vector<CJsArg> args);
    bool IsBound(const std::string& name) const;
    const CJsBindings& Bindings() const { return m_bindings; }

    // --- what was asked ---
    // Null for a handle the fake never made.
    const View* Find(wkeWebView view) const;
    size_t LiveViews() const;
    int initializeCount = 0;
    int highDpiCount = 0;
    int shutdownCount = 0;

private:
    View* Live(wkeWebView view);
    static FakeWebEngine& Current();
    void FillTable();

    wkeFunctionTable m_table;
    std::vector<std::unique_ptr<View>> m_views;
    CJsBindings m_bindings;
    COriginAllowList m_allowList;
    bool m_createFails = false;
};

}  // namespace testing_support
