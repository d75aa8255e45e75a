// The web view widget over the real engine plug-in, in a shown host, with a page from the
// loopback server.

#include "SWkeWebkit.h"
#include "TestOutput.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CWkeLoader.h"
#include "KitTestApp.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "SNativeChildLayer.h"
#include "Screen.h"
#include "TempDir.h"
#include "WebPageShot.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::SHostWnd;
using SOUI::SStringW;
using SOUI::SWkeWebkit;
using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

// Calls the bound function with a text as soon as it runs.
const char kPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>web view</title></head>"
    "<body style='margin:0;background:#2a9d4b'><script>"
    "if (window.reportBack) reportBack('page says hi');"
    "</script></body></html>";

// What the bound function was called with; set for one test.
std::vector<std::wstring>* g_calls = nullptr;
// The bound function is a plain function without access to the fixture, so it reaches the engine
// through this pointer. SetUp sets it and TearDown clears it.
const wkeFunctionTable* g_wke = nullptr;

// Stores the first script argument as a wstring of its own, so the test can read the text after
// the script call has ended.
jsValue ReportBack(jsExecState es, void* /*param*/) {
    g_calls->push_back(g_wke->jsToTempStringW(es, g_wke->jsArg(es, 0)));
    return g_wke->jsUndefined();
}

// Tells the engine which container belongs to a host window. NativeChildren asks for the same one,
// so the page's widget turns up there.
void* ContainerOf(HWND hwnd) { return SOUI::GetNativeChildContainer(hwnd); }

// A host that keeps the load states posted to it.
class StateHost : public SHostWnd {
public:
    // Gives just the layout's name. The fixture builds this host before the test has added the
    // layout, which has to exist by the time Create is called.
    StateHost() : SHostWnd(L"LAYOUT:webhost") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (msg == SWkeWebkit::kMsgLoadState) {
            // States may be negative but travel in an unsigned WPARAM; the cast through LONG_PTR
            // brings the sign back.
            states.push_back(static_cast<int>(static_cast<LONG_PTR>(wParam)));
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    }
    std::vector<int> states;
};

// Handles messages and GLib work until the condition holds. A false result means it did not come
// true, so callers assert on it.
bool Pump(const std::function<bool()>& done) { return uikit_testing::PumpWithGLib(done); }

// Lists the GTK widgets laid over the host, empty if the host has no container for them. The
// widgets stay owned by the container.
std::vector<GtkWidget*> NativeChildren(HWND hwnd) {
    std::vector<GtkWidget*> children;
    GtkContainer* layer = SOUI::GetNativeChildContainer(hwnd);
    if (layer == nullptr) return children;
    GList* list = gtk_container_get_children(layer);
    for (GList* it = list; it != nullptr; it = it->next) children.push_back(GTK_WIDGET(it->data));
    // Frees the list alone; GTK hands over the list but not the widgets in it.
    g_list_free(list);
    return children;
}

class SWkeWebkitGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        // A failed load stops SetUp here, before the table is used.
        ASSERT_TRUE(m_loader.Load(PELLORA_NODE_SO)) << m_loader.ErrorText();
        m_wke = &m_loader.Table();
        g_wke = m_wke;
        g_calls = &m_calls;
        m_wke->wkeSetHostContainerResolver(ContainerOf);
        const std::string base = m_server.BaseUrl();
        // The server's address is plain ASCII, so widening it character by character keeps it
        // intact.
        const std::wstring origin = std::wstring(base.begin(), base.end()) + L"/";
        const wchar_t* origins[] = {origin.c_str()};
        m_wke->wkeSetAllowedOrigins(origins, 1);
        ASSERT_TRUE(m_wke->wkeInitializeEx(nullptr));
        m_wke->wkeEnableHighDPISupport();
        // Must come before the host is created: without an engine a wkeWebkit element gets no
        // widget.
        SWkeWebkit::SetEngine(m_wke);
    }
    void TearDown() override {
        // The host goes first, while the engine is still set and running, so the widget can give
        // up its view through it. Shutting the engine down comes after that.
        if (m_host.IsWindow()) m_host.DestroyWindow();
        SWkeWebkit::SetEngine(nullptr);
        // TearDown also runs after a skipped or failed SetUp, when there may be no table yet.
        if (m_wke != nullptr) m_wke->wkeShutdown();
        g_calls = nullptr;
        g_wke = nullptr;
        win32::SetScreen(nullptr);
    }

    uikit_testing::KitTestApp m_kit;
    testing_support::ScopedDataHome m_home;
    testing_support::ScopedNoProxy m_noProxy;
    LoopbackHttpServer m_server;
    CWkeLoader m_loader;
    const wkeFunctionTable* m_wke = nullptr;
    std::vector<std::wstring> m_calls;
    // Declared last and therefore destroyed first, before the loader and the kit it depends on.
    StateHost m_host;
};

TEST_F(SWkeWebkitGuiTest, PageLoadsInTheHostCallsBackAndReportsItsLoad) {
    m_server.SetReply("/page.html", HttpReply::Answer(200, kPage, {{"Content-Type", "text/html; charset=utf-8"}}));
    // Bound before the page loads, because the page's script looks for reportBack once, as it
    // runs.
    m_wke->jsBindFunction("reportBack", ReportBack, 1);
    m_kit.AddXml("layout", "webhost",
                 "<SOUI width='400' height='300' title='web'><root colorBkgnd='#FFFFFF'>"
                 "<wkeWebkit name='web' pos='20,30' size='320,220' url='" +
                     m_server.Url("/page.html") + "'/></root></SOUI>");
    ASSERT_NE(m_host.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
    auto* web = m_host.FindChildByName2<SWkeWebkit>(L"web");
    ASSERT_NE(web, nullptr);
    m_host.ShowWindow(SW_SHOW);

    // Waits for both, as the script's call and the posted load state come by different routes and
    // need not arrive in a fixed order.
    ASSERT_TRUE(Pump([&] { return !m_host.states.empty() && !m_calls.empty(); }))
        << "states " << m_host.states.size() << ", calls " << m_calls.size();
    // Compares the whole list, so a second report for the same load would fail too.
    EXPECT_EQ(m_host.states, std::vector<int>{SWkeWebkit::kLoaded});
    EXPECT_EQ(m_calls, std::vector<std::wstring>{L"page says hi"});
    EXPECT_FALSE(web->IsWaiting());
    EXPECT_EQ(SWkeWebkit::FromWebView(web->GetWebView()), web);

    // The page is a native child over the widget.
    ASSERT_TRUE(Pump([&] { return uikit_testing::IsLaidOut(m_host); }));
    const std::vector<GtkWidget*> children = NativeChildren(m_host.GetHostHwnd());
    ASSERT_EQ(children.size(), 1u);
    // GTK assigns the child's box in its own time after the layout, so the test waits for the
    // numbers from the layout's pos and size.
    ASSERT_TRUE(Pump([&] {
        GtkAllocation box{};
        gtk_widget_get_allocation(children[0], &box);
        return box.x == 20 && box.y == 30 && box.width == 320 && box.height == 220;
    }));

    // The host's picture with the page's own painted over the widget.
    ASSERT_TRUE(Pump([&] { return m_wke->wkeGetViewDC(web->GetWebView()) != nullptr; }));
    std::string error;
    const uikit_testing::ScopedSurface shot = uikit_testing::HostShotWithPage(m_host, *web, *m_wke, &error);
    ASSERT_NE(shot, nullptr) << error;
    const SOUI::CRect rc = web->GetWindowRect();
    // The stride counts bytes, so the row is found on the byte pointer before the column is taken
    // in 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(shot.get()) + (rc.top + 50) * cairo_image_surface_get_stride(shot.get());
    // The mask drops the alpha byte. What is left is the page's body colour, #2a9d4b, at 50,50
    // inside the widget.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[rc.left + 50] & 0xFFFFFF, 0x2A9D4Bu);
    const std::filesystem::path png = testing_support::TestOutputPath("SWkeWebkitGuiTest.png");
    EXPECT_EQ(cairo_surface_write_to_png(shot.get(), png.c_str()), CAIRO_STATUS_SUCCESS);

    // Hidden, the page leaves the host; destroyed, its view is forgotten.
    web->SetVisible(FALSE);
    web->OnNextFrame();
    EXPECT_TRUE(NativeChildren(m_host.GetHostHwnd()).empty());
    // Taken before the widget is destroyed, since web is dangling afterwards. The handle then
    // serves as a lookup key.
    const wkeWebView view = web->GetWebView();
    m_host.GetRoot()->DestroyChild(web);
    EXPECT_EQ(SWkeWebkit::FromWebView(view), nullptr);
}

}  // namespace
