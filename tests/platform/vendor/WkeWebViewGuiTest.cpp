// The engine plug-in over WebKitGTK, loaded as start-up loads it, showing pages from a loopback
// server in a real host window.

#include <sys/stat.h>
#include "TestOutput.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "CWkeLoader.h"
#include "KitTestApp.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "SNativeChildLayer.h"
#include "TempDir.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace SOUI;
using testing_support::HttpReply;
using testing_support::KitTestApp;
using testing_support::LoopbackHttpServer;

namespace {

// The host is 400 x 300, so a view of 300 x 200 at (10, 10), which ends at (310, 210), fits inside
// it.
const char kLayout[] =
    "<SOUI name='main' width='400' height='300'><root><window name='fill' pos='0,0,-0,-0'/></root></SOUI>";

// Calls the bound function as soon as it runs, then marks its URL, so the test knows the call
// (which travels before the mark) has come if it ever will.
const char kPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>wke page</title></head>"
    "<body style='margin:0;background:#3366cc'><script>"
    "if (window.reportBack) reportBack('loaded', 42);"
    "location.hash = 'called';"
    "</script></body></html>";

// What the view's callbacks and the bound function saw.
struct Record {
    wkeWebView view = nullptr;
    // Lets callbacks call back into the engine. SetUp fills it before a view exists.
    const wkeFunctionTable* wke = nullptr;
    // A count and not a flag, so a test can wait for a second load or show that a stopped one
    // reported once.
    int finished = 0;
    // The result of the latest finish; a later load overwrites it.
    bool succeeded = false;
    int failed = 0;
    int painted = 0;
    int requestsBegun = 0;
    int requestsEnded = 0;
    std::vector<std::wstring> urls;
    struct Call {
        wkeWebView view;
        std::wstring text;
        int number;
    };
    std::vector<Call> calls;

    // Looks through the addresses seen so far, not just the latest. Once a mark such as #called
    // has appeared, it is still found after later changes.
    bool UrlEndsWith(const std::wstring& tail) const {
        for (const auto& url : urls) {
            // The size test has to come first: for an address shorter than the tail the unsigned
            // subtraction would wrap, and compare would throw on a position past the end.
            if (url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0) return true;
        }
        return false;
    }
};

// Serves reportBack(text, number): argument 0 is read as text and argument 1 as an integer. The
// record arrives as the pointer given at binding, so one function can serve several records, as
// the late binding test does.
jsValue ReportBack(jsExecState es, void* param) {
    auto* record = static_cast<Record*>(param);
    const wkeFunctionTable& wke = *record->wke;
    // The text is copied into the record here, so nothing depends on how long the engine keeps its
    // temporary string.
    record->calls.push_back(Record::Call{wke.jsGetWebView(es), wke.jsToTempStringW(es, wke.jsArg(es, 0)),
                                         wke.jsToInt(es, wke.jsArg(es, 1))});
    return wke.jsUndefined();
}

// Addresses here are ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Given to the engine as its container resolver, by which a window handle becomes the GTK
// container that takes the view.
void* ContainerOf(HWND hwnd) { return GetNativeChildContainer(hwnd); }

// Pumps the kit's messages and the GLib context (WebKit's replies) until `done` or 20 s.
bool Pump(const std::function<bool()>& done) {
    return testing_support::PumpUntil(
        [&] {
            // FALSE means do not block: this handles what is ready and returns. The condition is
            // then judged with those replies delivered, and the kit's messages get their turn as
            // well.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return done();
        },
        20);
}

// Gives 0 when stat fails. That equals none of the modes expected, so a file that was never made
// fails its check.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Gives an empty vector when the window has no native layer. The list cells from GTK belong to the
// caller and are freed here; the widgets stay the container's, so the pointers hold only while the
// children do.
std::vector<GtkWidget*> NativeChildren(HWND hwnd) {
    std::vector<GtkWidget*> children;
    GtkContainer* layer = GetNativeChildContainer(hwnd);
    if (layer == nullptr) return children;
    GList* list = gtk_container_get_children(layer);
    for (GList* it = list; it != nullptr; it = it->next) children.push_back(GTK_WIDGET(it->data));
    g_list_free(list);
    return children;
}

// Gives each test its own host window, loader, data folder and server. SetUp shows the host before
// it starts the engine, since views are attached to that window; MakeView then ties a view to
// `record`, and the tests wait with Pump until the record shows what they need.
class WkeWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can count on a
        // shown host.
        if (!SGtkPresenter::CanPresent()) GTEST_SKIP() << "no display";
        kit.WriteRes("layout", "main.xml", kLayout);
        // Set before the host is created, so that the host gets a GTK presenter; the cast below
        // confirms that it did.
        kit.app().SetPresenterFactory(SGtkPresenter::MakeFactory());
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        auto* presenter = dynamic_cast<SGtkPresenter*>(host.GetPresenter());
        ASSERT_NE(presenter, nullptr);
        host.ShowWindow(SW_SHOW);
        // The window appears in the display server's own time, so the test pumps until it is
        // there.
        ASSERT_TRUE(Pump([&] { return presenter->IsMapped(); }));

        ASSERT_TRUE(loader.Load(PELLORA_NODE_SO)) << loader.ErrorText();
        // Points into the loader's own table, so it is good only while the loader stays loaded. It
        // remains null if the load fails, which TearDown relies on.
        wke = &loader.Table();
        ASSERT_TRUE(wke->wkeInitializeEx(nullptr));
        wke->wkeEnableHighDPISupport();
        // Must be known before a view gets its window, because wkeSetHandle passes only a window
        // handle.
        wke->wkeSetHostContainerResolver(ContainerOf);
        record.wke = wke;
    }
    void TearDown() override {
        // Also runs after a skip or a failed assertion in SetUp, when wke may still be null. The
        // members are destroyed after this, so the host, the record and the loaded library are
        // still there during the shutdown.
        if (wke != nullptr) wke->wkeShutdown();
    }

    // A view in the host at (10, 10), 300 x 200, reporting to `record`, its cookies in `data`.
    wkeWebView MakeView(const std::wstring& allowedOrigin) {
        const wchar_t* origins[] = {allowedOrigin.c_str()};
        wke->wkeSetAllowedOrigins(origins, 1);
        const wkeWebView view = wke->wkeCreateWebView();
        record.view = view;
        wke->wkeSetNavigationToNewWindowEnable(view, false);
        wke->wkeOnLoadingFinish(
            view,
            [](wkeWebView v, void* p, const wchar_t*, wkeLoadingResult, const wchar_t*) {
                auto* r = static_cast<Record*>(p);
                ++r->finished;
                // Asked inside the callback, so the stored result belongs to this finish and not
                // to a load started later.
                r->succeeded = r->wke->wkeIsLoadingSucceeded(v);
            },
            &record);
        wke->wkeOnLoadUrlFail(view, [](wkeWebView, void* p, const wchar_t*) { ++static_cast<Record*>(p)->failed; },
                              &record);
        wke->wkeOnPaintUpdated(view, [](wkeWebView, void* p, int, int, int, int) { ++static_cast<Record*>(p)->painted; },
                               &record);
        wke->wkeOnLoadUrlBegin(
            view,
            [](wkeWebView, void* p, const char*, wkeNetJob) {
                // Only counts. With the answer false the request goes on to the server, as the
                // page loads in these tests show.
                ++static_cast<Record*>(p)->requestsBegun;
                return false;
            },
            &record);
        wke->wkeOnLoadUrlEnd(view, [](wkeWebView, void* p, const char*, wkeNetJob) { ++static_cast<Record*>(p)->requestsEnded; },
                             &record);
        wke->wkeOnURLChanged(
            view, [](wkeWebView, void* p, const wchar_t* url) { static_cast<Record*>(p)->urls.push_back(url); }, &record);
        // Neither this folder nor the file is made by the test, so the modes checked later are the
        // ones the engine gave them.
        const std::wstring cookies = (data.path() / "ZoVIRAzovezidEr" / "cookie.dat").wstring();
        wke->wkeSetCookieJarFullPath(view, cookies.c_str());
        // The same path serves both stores without a clash: local storage goes to a folder beside
        // the cookie file, named with .storage added.
        wke->wkeSetLocalStorageFullPath(view, cookies.c_str());
        // Opaque white, so the blue looked for in the picture can come only from the page.
        const wkeViewSettings settings{0, 0xFFFFFFFF};
        wke->wkeSetViewSettings(view, &settings);
        // Bound before a page is loaded, so the function is there when the page's script first
        // runs.
        wke->wkeJsBindFunction("reportBack", ReportBack, &record, 2);
        wke->wkeSetHandle(view, host.GetHostHwnd());
        wke->wkeSetHandleOffset(view, 10, 10);
        wke->wkeResize(view, 300, 200);
        return view;
    }

    // Members are destroyed in reverse order, so the host goes before the kit it runs on. A new
    // member that needs the kit or the host has to come after them.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:main"};
    CWkeLoader loader;
    const wkeFunctionTable* wke = nullptr;
    testing_support::TempDir data;
    Record record;
    testing_support::ScopedNoProxy noProxy;
    LoopbackHttpServer server;
};

TEST_F(WkeWebViewTest, PageFromAllowedOriginLoadsCallsBackRunsScriptsAndIsPictured) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    const std::wstring url = base + L"/page.html";
    wke->wkeLoadURLW(view, url.c_str());

    // Waits for both, because the finish and the change of address are separate reports and one
    // may come before the other.
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#called"); }))
        << "finished " << record.finished << ", failed " << record.failed;
    EXPECT_TRUE(record.succeeded);
    EXPECT_EQ(record.failed, 0);
    EXPECT_GT(record.requestsBegun, 0);
    // Has to stop the test on failure, since the next lines index the vector.
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].view, view);
    EXPECT_EQ(record.calls[0].text, L"loaded");
    EXPECT_EQ(record.calls[0].number, 42);
    // The first change is the plain address; the one ending in #called follows when the script
    // runs.
    EXPECT_EQ(record.urls.front(), url);

    // The view is a native child of the host at the place it was given.
    const std::vector<GtkWidget*> children = NativeChildren(host.GetHostHwnd());
    ASSERT_EQ(children.size(), 1u);
    GtkAllocation box{};
    gtk_widget_get_allocation(children[0], &box);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    EXPECT_EQ(box.width, 300);
    EXPECT_EQ(box.height, 200);

    // A script sent from outside reaches the same bound function. The title in its answer shows
    // that it ran in the loaded page.
    wke->wkeRunJSW(view, L"reportBack(document.title, 7)");
    ASSERT_TRUE(Pump([&] { return record.calls.size() == 2; }));
    EXPECT_EQ(record.calls[1].text, L"wke page");
    EXPECT_EQ(record.calls[1].number, 7);

    // The picture taken when the load finished: the page's own colour, the page's size.
    ASSERT_TRUE(Pump([&] { return wke->wkeGetViewDC(view) != nullptr; }));
    EXPECT_GT(record.painted, 0);
    // What the engine gives as a view DC is a cairo image surface. The test only borrows it and
    // does not destroy it.
    auto* picture = static_cast<cairo_surface_t*>(wke->wkeGetViewDC(view));
    EXPECT_EQ(wke->wkeContentsWidth(view), cairo_image_surface_get_width(picture));
    EXPECT_GE(wke->wkeContentsWidth(view), 300);
    EXPECT_GE(wke->wkeContentsHeight(view), 200);
    // Cairo asks for a flush before the pixels are read directly, so that pending drawing has
    // reached the memory.
    cairo_surface_flush(picture);
    // The start of row 100. The stride counts bytes and may include padding, so the width cannot
    // take its place.
    const auto* row = cairo_image_surface_get_data(picture) + 100 * cairo_image_surface_get_stride(picture);
    // Pixel 100 of that row, well inside the plain background. The mask drops the top byte and
    // leaves red, green and blue, so the page's #3366cc reads as 0x3366CC.
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[100] & 0xFFFFFF;
    EXPECT_EQ(pixel, 0x3366CCu);
    const std::string png = testing_support::TestOutputPath("wke-page.png").string();
    EXPECT_EQ(cairo_surface_write_to_png(picture, png.c_str()), CAIRO_STATUS_SUCCESS);

    // Cookies are kept where they were asked to be, readable by the user only.
    const auto cookies = data.path() / "ZoVIRAzovezidEr" / "cookie.dat";
    EXPECT_EQ(ModeOf(cookies.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(cookies), 0600u);

    // Detached, the host holds it no longer; destroyed, its handle answers nothing.
    wke->wkeSetHandle(view, nullptr);
    EXPECT_TRUE(NativeChildren(host.GetHostHwnd()).empty());
    wke->wkeDestroyWebView(view);
    EXPECT_FALSE(wke->wkeIsLoadingSucceeded(view));
    EXPECT_EQ(wke->wkeGetViewDC(view), nullptr);
}

TEST_F(WkeWebViewTest, OnADoubledDisplayThePageKeepsItsSizeInTheViewsPixels) {
    // As GDK_SCALE=2 starts the program: every window's pixels are two of the screen's.
    struct ScaleGuard {
        // The display is shared with the tests that run after this one, and the click test adds
        // unscaled offsets to a screen position. The destructor puts the scale back to 1 also when
        // an ASSERT leaves the test early.
        ScaleGuard() { gdk_x11_display_set_window_scale(gdk_display_get_default(), 2); }
        ~ScaleGuard() { gdk_x11_display_set_window_scale(gdk_display_get_default(), 1); }
    } doubled;
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    const std::wstring url = base + L"/page.html";
    wke->wkeLoadURLW(view, url.c_str());
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && wke->wkeGetViewDC(view) != nullptr; }));
    // The view's 300 x 200 pixels, however many the screen shows them with.
    EXPECT_EQ(wke->wkeContentsWidth(view), 300);
    // Exact on purpose: a picture measured in the screen's pixels would be 600 x 400.
    EXPECT_EQ(wke->wkeContentsHeight(view), 200);
    wke->wkeDestroyWebView(view);
}

TEST_F(WkeWebViewTest, PageFromAnotherOriginCannotCallBoundFunctions) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    // Only its address is used, as an allowed origin other than the server's.
    const testing_support::RefusingPort other;
    const std::string allowed = other.Url("/");
    const wkeWebView view = MakeView(Wide(allowed));
    const std::string url = server.Url("/page.html");
    wke->wkeLoadURLW(view, Wide(url).c_str());

    // The mark is set after the page has tried its call. An empty list below therefore means the
    // call was kept out, not that it is still on its way.
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#called"); }));
    // The origin rule limits the bound functions, not the loading: the page itself must still
    // succeed.
    EXPECT_TRUE(record.succeeded);
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(WkeWebViewTest, RefusedConnectionFailsAndFinishesWithoutSuccess) {
    const testing_support::RefusingPort refusing;
    const wkeWebView view = MakeView(L"");
    const std::string url = refusing.Url("/page.html");
    wke->wkeLoadURLW(view, Wide(url).c_str());

    // A failed load reports both a failure and a finish. The wait is for the finish, and the
    // failure must have come by then, exactly once.
    ASSERT_TRUE(Pump([&] { return record.finished > 0; }));
    EXPECT_EQ(record.failed, 1);
    EXPECT_FALSE(record.succeeded);
    EXPECT_FALSE(wke->wkeIsLoadingSucceeded(view));
}

TEST_F(WkeWebViewTest, ViewOutlivesTheHostWindowItWasIn) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    // MakeView attached the view to this host, and a GTK container that is destroyed normally
    // destroys its children too. The engine has to keep the view alive by itself.
    host.DestroyWindow();
    // Closing the window must not have taken the view's page with it.
    const std::wstring url = base + L"/page.html";
    wke->wkeLoadURLW(view, url.c_str());
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#called"); }));
    EXPECT_TRUE(record.succeeded);
    EXPECT_EQ(record.calls.size(), 1u);
    // Detaching must also work when the window the view was in is already gone.
    wke->wkeSetHandle(view, nullptr);
    wke->wkeDestroyWebView(view);
}

TEST_F(WkeWebViewTest, NewViewRequestOpensThePageInTheAnsweredView) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    server.SetReply("/second.html", HttpReply::Answer(200, "<!doctype html><title>second</title>",
                                                      {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    // Passed as param in place of the record, because this callback must also know which view to
    // answer.
    struct Asked {
        wkeWebView view = nullptr;
        std::wstring url;
    } asked;
    // Answering with the opener itself puts the new page in the same view, so its reports arrive
    // through the callbacks MakeView set.
    asked.view = view;
    wke->wkeOnCreateView(
        view,
        [](wkeWebView, void* p, wkeNavigationType, const wchar_t* url) {
            auto* a = static_cast<Asked*>(p);
            a->url = url;
            return a->view;  // in place, as the web view widget answers
        },
        &asked);
    wke->wkeLoadURLW(view, (base + L"/page.html").c_str());
    ASSERT_TRUE(Pump([&] { return record.UrlEndsWith(L"#called"); }));

    wke->wkeRunJSW(view, L"window.open('/second.html', '_blank')");
    // Two finishes are needed because the wait above was only for the mark: the first page's
    // finish may come after it and would be taken for the second's.
    ASSERT_TRUE(Pump([&] { return record.UrlEndsWith(L"/second.html") && record.finished >= 2; }));
    // The script gave a relative address; the callback gets it completed with the page's origin.
    EXPECT_EQ(asked.url, base + L"/second.html");
    EXPECT_TRUE(record.succeeded);
}

TEST_F(WkeWebViewTest, StoppedLoadReportsItsFailureAndAReplacedOneNothing) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    // Takes the request but sends no answer, so the load stays open until it is stopped or
    // replaced.
    server.SetReply("/never.html", HttpReply::Of(HttpReply::Action::Silence));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");

    // A load that never answers, stopped: its failure comes (a time-out counts on it).
    wke->wkeLoadURLW(view, (base + L"/never.html").c_str());
    // Makes sure the load is under way at the server, so the stop interrupts a running request and
    // not one that is still to be sent.
    ASSERT_TRUE(Pump([&] { return server.RequestCount() >= 1; }));
    wke->wkeStopLoading(view);
    ASSERT_TRUE(Pump([&] { return record.failed == 1 && record.finished == 1; }));
    EXPECT_FALSE(record.succeeded);

    // One that a new load replaces: only the new one reports.
    wke->wkeLoadURLW(view, (base + L"/never.html").c_str());
    // The count runs on from the first load, so 2 means that the second request has arrived as
    // well.
    ASSERT_TRUE(Pump([&] { return server.RequestCount() >= 2; }));
    wke->wkeLoadURLW(view, (base + L"/page.html").c_str());
    // Two finishes are the stopped load and the new page. A report from the replaced load would
    // raise this count or bring failed to 2.
    ASSERT_TRUE(Pump([&] { return record.finished == 2 && record.UrlEndsWith(L"#called"); }));
    EXPECT_TRUE(record.succeeded);
    EXPECT_EQ(record.failed, 1);
}

TEST_F(WkeWebViewTest, FunctionBoundAfterTheLoadReachesTheShownPage) {
    server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    wke->wkeLoadURLW(view, (base + L"/page.html").c_str());
    // The page's own script has already run by now, so lateCall can reach this page only if the
    // engine adds it to a page that is already shown.
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#called"); }));

    Record late;
    late.wke = wke;
    // The same name is bound twice, first to a function that records nothing. The later binding
    // must win, since only ReportBack can fill `late`.
    wke->jsBindFunction("lateCall", [](jsExecState, void*) { return jsValue{0}; }, 0);
    wke->wkeJsBindFunction("lateCall", ReportBack, &late, 2);
    wke->wkeRunJSW(view, L"lateCall('late', 5)");
    ASSERT_TRUE(Pump([&] { return late.calls.size() == 1; }));
    EXPECT_EQ(late.calls[0].text, L"late");
    EXPECT_EQ(late.calls[0].number, 5);
    EXPECT_EQ(record.calls.size(), 1u);  // the first function stays bound to its own record
}

TEST_F(WkeWebViewTest, FrameOfAnotherOriginInAnAllowedPageCannotCallBoundFunctions) {
    // The frame has an opaque origin and posts to the engine's channel itself, with and without
    // a made-up token, then tells the page, which marks its URL.
    const char kFramed[] =
        "<!doctype html><html><body><script>"
        "window.addEventListener('message', function(){ location.hash = 'frame-done'; });"
        "</script><iframe sandbox='allow-scripts' srcdoc=\"<script>"
        "var h = window.webkit && window.webkit.messageHandlers;"
        "try { h.pelloraNative.postMessage({name:'reportBack', args:['frame', 1]}); } catch (e) {}"
        "try { h.pelloraNative.postMessage({token:'guess', name:'reportBack', args:['frame', 2]}); } catch (e) {}"
        "parent.postMessage('done', '*');"
        "</script>\"></iframe></body></html>";
    server.SetReply("/framed.html", HttpReply::Answer(200, kFramed, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    wke->wkeLoadURLW(view, (base + L"/framed.html").c_str());

    // The frame sends its message after both attempts, so once the mark is seen, both have been
    // made. Its sandbox lacks allow-same-origin, which is what gives it an origin unlike the
    // page's.
    ASSERT_TRUE(Pump([&] { return record.UrlEndsWith(L"#frame-done"); }));
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(WkeWebViewTest, RealClickReachesThePageWithoutForwarding) {
    const char kClickable[] =
        "<!doctype html><html><body style='margin:0;height:100vh'><script>"
        "document.body.addEventListener('mousedown', function(e){ reportBack('click', e.clientX); });"
        "location.hash = 'ready';"
        "</script></body></html>";
    server.SetReply("/click.html", HttpReply::Answer(200, kClickable, {{"Content-Type", "text/html; charset=utf-8"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    wke->wkeLoadURLW(view, (base + L"/click.html").c_str());
    // The page sets #ready after it has added its listener, so a click sent from here on cannot
    // come too early.
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#ready"); }));

    // A separate connection for sending the events. They pass through the X server as a real
    // pointer's do, and the program receives them over its own connection.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    GtkWindow* window = dynamic_cast<SGtkPresenter*>(host.GetPresenter())->GetGtkWindow();
    int x = 0, y = 0;
    // XTest takes screen coordinates, so the window's place on the screen is added to the point
    // inside the host.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    // Host client (60, 50) is view (50, 40): the view sits at (10, 10).
    XTestFakeMotionEvent(display, -1, x + 60, y + 50, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Xlib holds requests back in a buffer; the flush sends the move, press and release before the
    // test starts to wait.
    XFlush(display);
    // Kept in a variable so that the connection is closed before an ASSERT can leave the test.
    const bool clicked = Pump([&] { return !record.calls.empty(); });
    XCloseDisplay(display);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(record.calls[0].text, L"click");
    // clientX counts from the page's left edge: 60 in the host less the view's offset of 10.
    EXPECT_EQ(record.calls[0].number, 50);
}

TEST_F(WkeWebViewTest, LocalFilesLoadFromFileUrlsAndAbsolutePaths) {
    const struct {
        const char* file;
        bool asUrl;  // "file://" + the absolute path, else the path alone
    } kCases[] = {{"local/one.html", true}, {"local/two.html", false}};
    const wkeWebView view = MakeView(L"");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        // Absolute, so it begins with '/': in a file URL that is the third slash.
        const std::wstring path = data.WriteFile(c.file, "<!doctype html><title>local</title>").wstring();
        // One view serves both cases and the count keeps growing, so the value before the load
        // tells this finish from the earlier one.
        const int before = record.finished;
        wke->wkeLoadURLW(view, (c.asUrl ? L"file://" + path : path).c_str());
        ASSERT_TRUE(Pump([&] { return record.finished > before; }));
        EXPECT_TRUE(record.succeeded);
        EXPECT_EQ(record.failed, 0);
        ASSERT_FALSE(record.urls.empty());
        EXPECT_EQ(record.urls.back(), L"file://" + path);
    }
}

TEST_F(WkeWebViewTest, CookiesAreSentBackAndKeptInTheFileAsked) {
    // Max-Age makes the cookie persistent. A session cookie is normally not written to a cookie
    // file, so the check of the file would have nothing to find.
    server.SetReply("/page.html", HttpReply::Answer(200, kPage,
                                                    {{"Content-Type", "text/html; charset=utf-8"},
                                                     {"Set-Cookie", "sid=kept-cookie-7; Max-Age=3600; Path=/"}}));
    server.SetReply("/echo", HttpReply::Answer(200, "ok", {{"Content-Type", "text/plain"}}));
    const std::wstring base = Wide(server.BaseUrl());
    const wkeWebView view = MakeView(base + L"/");
    wke->wkeLoadURLW(view, (base + L"/page.html").c_str());
    ASSERT_TRUE(Pump([&] { return record.finished > 0 && record.UrlEndsWith(L"#called"); }));

    // The page asks its own origin, and fetch sends cookies along in that case by default.
    wke->wkeRunJSW(view, L"fetch('/echo')");
    ASSERT_TRUE(Pump([&] { return server.RequestCount() >= 2; }));
    bool sent = false;
    // Picks the request by its path, so the result does not depend on the order or number of other
    // requests.
    for (const auto& request : server.Requests()) {
        if (request.Path() == "/echo") sent = request.Header("Cookie").find("sid=kept-cookie-7") != std::string::npos;
    }
    EXPECT_TRUE(sent);
    const auto cookies = data.path() / "ZoVIRAzovezidEr" / "cookie.dat";
    // The file may be written after the answer has come, so its contents are read again until the
    // cookie shows up.
    EXPECT_TRUE(Pump([&] { return testing_support::TempDir::ReadFile(cookies).find("kept-cookie-7") != std::string::npos; }));
    EXPECT_EQ(ModeOf(cookies), 0600u);
    // The other site data (local storage) is kept beside it, for the user only.
    EXPECT_EQ(ModeOf(cookies.string() + ".storage"), 0700u);
}

}  // namespace
