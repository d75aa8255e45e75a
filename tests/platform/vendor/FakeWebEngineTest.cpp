/*
 * Drives FakeWebEngine from two sides: calls go in through its function table, as a client makes
 * them, and the test then scripts outcomes on the engine object. Callbacks set by Install write
 * lines to a Log, so the order of events can be compared as one list, while Find shows what the
 * table calls left on record for a view. The last test lets a bound function read its arguments
 * through the wke::Js helpers, and varies the page's origin to see when the call gets through.
 */
#include "FakeWebEngine.h"

#include <gtest/gtest.h>

using testing_support::FakeWebEngine;

namespace {

// What the callbacks of one view reported, in order.
struct Log {
    std::vector<std::wstring> lines;
    // What the create-view callback returns, and so what AskNewView hands back to the test.
    wkeWebView answer = nullptr;
    bool takeRequests = false;
};

void Add(void* param, const std::wstring& line) { static_cast<Log*>(param)->lines.push_back(line); }

// Registers seven callbacks with the same log pointer. The lambdas capture nothing, as plain
// function pointers require, and reach the log through their param, so the log must outlive the
// events sent to the view.
void Install(const wkeFunctionTable& wke, wkeWebView view, Log* log) {
    wke.wkeOnLoadUrlFail(view, [](wkeWebView, void* p, const wchar_t* url) { Add(p, L"fail " + std::wstring(url)); }, log);
    wke.wkeOnLoadingFinish(
        view,
        [](wkeWebView v, void* p, const wchar_t*, wkeLoadingResult, const wchar_t*) {
            (void)v;
            Add(p, L"finish");
        },
        log);
    wke.wkeOnCreateView(
        view,
        [](wkeWebView, void* p, wkeNavigationType, const wchar_t* url) {
            Add(p, L"create " + std::wstring(url));
            return static_cast<Log*>(p)->answer;
        },
        log);
    // Logs the area instead of the two sides: a paint of 4 by 5 reads "paint 20".
    wke.wkeOnPaintUpdated(
        view, [](wkeWebView, void* p, int, int, int cx, int cy) { Add(p, L"paint " + std::to_wstring(cx * cy)); }, log);
    wke.wkeOnLoadUrlBegin(
        view,
        [](wkeWebView, void* p, const char*, wkeNetJob) {
            Add(p, L"begin");
            return static_cast<Log*>(p)->takeRequests;
        },
        log);
    wke.wkeOnLoadUrlEnd(view, [](wkeWebView, void* p, const char*, wkeNetJob) { Add(p, L"end"); }, log);
    wke.wkeOnURLChanged(view, [](wkeWebView, void* p, const wchar_t* url) { Add(p, L"url " + std::wstring(url)); },
                        log);
}

TEST(FakeWebEngineTest, ScriptedOutcomesReachTheViewsCallbacks) {
    FakeWebEngine engine;
    const wkeFunctionTable& wke = engine.Table();
    const wkeWebView view = wke.wkeCreateWebView();
    ASSERT_NE(view, nullptr);
    Log log;
    log.answer = view;
    Install(wke, view, &log);
    // Asking for a load reports nothing by itself. The first log line comes from BeginRequest, and
    // success stays false until FinishLoad says otherwise.
    wke.wkeLoadURLW(view, L"https://svc.test/a");
    EXPECT_FALSE(wke.wkeIsLoadingSucceeded(view));

    engine.BeginRequest(view, "https://svc.test/a");
    engine.EndRequest(view, "https://svc.test/a");
    engine.FinishLoad(view, true);
    EXPECT_TRUE(wke.wkeIsLoadingSucceeded(view));
    engine.Paint(view, 0, 0, 4, 5);
    // The callback answers the same view, so the new page opens in place. That is why loads below
    // holds /b although no wkeLoadURLW asked for it.
    EXPECT_EQ(engine.AskNewView(view, L"https://svc.test/b"), view);
    engine.ChangeUrl(view, L"https://svc.test/b#x");
    // Reports the address set by ChangeUrl, with its #x, and takes back the earlier success. It
    // adds no finish line; the last one comes from FinishLoad further down.
    engine.FailLoad(view);
    EXPECT_FALSE(wke.wkeIsLoadingSucceeded(view));
    // A late end after a stop still reaches the view.
    wke.wkeStopLoading(view);
    engine.FinishLoad(view, false);

    const std::vector<std::wstring> want = {L"begin", L"end", L"finish", L"paint 20", L"create https://svc.test/b",
                                            L"url https://svc.test/b#x", L"fail https://svc.test/b#x", L"finish"};
    EXPECT_EQ(log.lines, want);
    const FakeWebEngine::View* record = engine.Find(view);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->loads, (std::vector<std::wstring>{L"https://svc.test/a", L"https://svc.test/b"}));
    EXPECT_EQ(record->stops, 1);
}

TEST(FakeWebEngineTest, RecordsWhatTheViewWasTold) {
    FakeWebEngine engine;
    const wkeFunctionTable& wke = engine.Table();
    const wkeWebView view = wke.wkeCreateWebView();
    // An invented handle: the test only compares it with the one on record.
    const HWND hwnd = reinterpret_cast<HWND>(0x42);
    wke.wkeSetHandle(view, hwnd);
    wke.wkeSetHandleOffset(view, 3, 4);
    wke.wkeResize(view, 300, 200);
    wke.wkeSetTransparent(view, true);
    wke.wkeSetNavigationToNewWindowEnable(view, false);
    wke.wkeSetCookieJarFullPath(view, L"/d/cookie.dat");
    wke.wkeSetLocalStorageFullPath(view, L"/d/cookie.dat");
    // The second field is the background colour, found again as bgColor in the record.
    const wkeViewSettings settings{0, 0xFF102030};
    wke.wkeSetViewSettings(view, &settings);
    wke.wkeRunJSW(view, L"adStatus('1')");
    engine.SetContentsSize(view, 640, 480);

    const FakeWebEngine::View* v = engine.Find(view);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->hwnd, hwnd);
    EXPECT_EQ(std::make_pair(v->x, v->y), std::make_pair(3, 4));
    EXPECT_EQ(std::make_pair(v->width, v->height), std::make_pair(300, 200));
    EXPECT_TRUE(v->transparent);
    EXPECT_FALSE(v->newWindowEnabled);
    EXPECT_EQ(v->cookiePath, L"/d/cookie.dat");
    EXPECT_EQ(v->storagePath, L"/d/cookie.dat");
    EXPECT_EQ(v->bgColor, 0xFF102030u);
    EXPECT_EQ(v->scripts, std::vector<std::wstring>{L"adStatus('1')"});
    EXPECT_EQ(wke.wkeContentsWidth(view), 640);
    EXPECT_EQ(wke.wkeContentsHeight(view), 480);
}

TEST(FakeWebEngineTest, DestroyedViewsAndFailedCreationAnswerNothing) {
    FakeWebEngine engine;
    const wkeFunctionTable& wke = engine.Table();
    const wkeWebView view = wke.wkeCreateWebView();
    Log log;
    Install(wke, view, &log);
    // The view leaves the live count, but Find still returns its record, so the test can see that
    // the late load was not added to it.
    wke.wkeDestroyWebView(view);
    EXPECT_EQ(engine.LiveViews(), 0u);
    engine.FinishLoad(view, true);
    engine.FailLoad(view);
    wke.wkeLoadURLW(view, L"https://svc.test/late");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(wke.wkeIsLoadingSucceeded(view));
    EXPECT_TRUE(engine.Find(view)->loads.empty());

    engine.SetCreateFails(true);
    EXPECT_EQ(wke.wkeCreateWebView(), nullptr);
}

struct BoundCall {
    wkeWebView view = nullptr;
    int code = 0;
    std::wstring text;
    int calls = 0;
};

// Gets back the pointer given to wkeJsBindFunction, so the call's details land in the test's own
// BoundCall.
jsValue OnNotify(jsExecState es, void* param) {
    // Reads the call through the engine's own functions, as the services do.
    auto* call = static_cast<BoundCall*>(param);
    ++call->calls;
    call->view = wke::JsGetWebView(es);
    call->code = wke::JsToInt(es, wke::JsArg(es, 0));
    call->text = wke::JsToStringW(es, wke::JsArg(es, 1));
    return wke::JsUndefined();
}

TEST(FakeWebEngineTest, PagesOfAllowedOriginsCallBoundFunctions) {
    FakeWebEngine engine;
    const wkeFunctionTable& wke = engine.Table();
    const wkeWebView view = wke.wkeCreateWebView();
    BoundCall call;
    wke.wkeJsBindFunction("jsLoginDlgNotify", OnNotify, &call, 2);
    ASSERT_TRUE(engine.IsBound("jsLoginDlgNotify"));
    const wchar_t* origins[] = {L"https://svc.test/"};
    wke.wkeSetAllowedOrigins(origins, 1);

    // The rows change one condition at a time. Only the first has both a bound name and a page of
    // the allowed origin; the second has an unknown name, and the last two have another origin or
    // a file address.
    const struct {
        const wchar_t* page;
        const char* name;
        bool called;
    } kCases[] = {
        {L"https://svc.test/Index/UserLogin", "jsLoginDlgNotify", true},
        {L"https://svc.test/Index/UserLogin", "unbound", false},
        {L"https://other.test/", "jsLoginDlgNotify", false},
        {L"file:///tmp/page.html", "jsLoginDlgNotify", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.page) + c.name);
        // Assigned in place because the engine holds the address of this object. The reset also
        // makes a count of 1 mean a call in this case.
        call = BoundCall{};
        wke.wkeLoadURLW(view, c.page);
        // The number goes in as the double 12.0 and must come out of JsToInt as 12.
        EXPECT_EQ(engine.CallBound(view, c.name, {CJsArg{12.0}, CJsArg{std::wstring(L"reg/")}}), c.called);
        EXPECT_EQ(call.calls, c.called ? 1 : 0);
        if (!c.called) continue;
        EXPECT_EQ(call.view, view);
        EXPECT_EQ(call.code, 12);
        EXPECT_EQ(call.text, L"reg/");
    }

    // With no allowed origin, no page reaches it.
    wke.wkeSetAllowedOrigins(nullptr, 0);
    wke.wkeLoadURLW(view, L"https://svc.test/Index/UserLogin");
    EXPECT_FALSE(engine.CallBound(view, "jsLoginDlgNotify", {}));
}

}  // namespace
