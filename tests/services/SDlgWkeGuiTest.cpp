// The web dialog over the real engine plug-in, on the display, with its page from the loopback
// server: the page sizes the dialog and reaches the script functions; a frame of another
// origin inside it reaches nothing.

#include "SDlgWke.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AccountManager.h"
#include "CWkeLoader.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "SDisplaySetup.h"
#include "SNativeChildLayer.h"
#include "SWkeWebkit.h"
#include "Screen.h"
#include "Shell.h"
#include "TestOutput.h"
#include "TestWindow.h"
#include "WebPageShot.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::SDlgWke;
using SOUI::SHostDialog;
using SOUI::SStringW;
using SOUI::SWkeWebkit;
using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

// The charset matters because the login page carries Chinese text in UTF-8.
const testing_support::HttpHeaders kHtml = {{"Content-Type", "text/html; charset=utf-8"}};

// The login page: a card of 420 x 300 that asks to open a help address once loaded, with a
// frame from another origin inside.
std::string LoginPage(const std::string& frameUrl) {
    // `frameUrl` goes into a single-quoted attribute as it is, so it must not contain a single
    // quote. The window's load event waits for the frame as well, so the help address is asked for
    // after the frame's document has loaded.
    return "<!doctype html><html><head><meta charset='utf-8'><title>login</title><style>"
           "html,body{margin:0;width:420px;height:300px;overflow:hidden;background:#eaf3ff;"
           "font:16px sans-serif}h1{margin:0;padding:24px;color:#1779e2;font-size:22px}"
           "iframe{border:0;width:380px;height:120px;margin:0 20px}</style></head><body>"
           "<h1>登录 PelloraRODiver</h1><iframe src='" + frameUrl + "'></iframe><script>"
           "window.addEventListener('load',function(){jsLoginDlgNotify(11,'https://help.example.test/a');});"
           "</script></body></html>";
}

// The frame tries every way to the dialog's functions, then says it is done.
const char kFrame[] =
    "<!doctype html><html><body style='margin:0;background:#fde8e8'>frame of another origin<script>"
    "try{jsLoginDlgNotify(1,'');}catch(e){}"
    "try{parent.jsLoginDlgNotify(1,'');}catch(e){}"
    "try{window.webkit.messageHandlers.pelloraNative.postMessage({token:'',name:'jsLoginDlgNotify',args:[1]});}"
    "catch(e){}"
    "try{parent.jsLoginDlgNotify(11,'https://frame.example.test/');}catch(e){}"
    "fetch('/frame-done');"
    "</script></body></html>";

// Wraps the lookup in the plain function form that the engine's resolver takes; the engine uses it
// to find where its view belongs inside a host window.
void* ContainerOf(HWND hwnd) { return SOUI::GetNativeChildContainer(hwnd); }

using uikit_testing::PumpWithGLib;

class SDlgWkeGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // After a skip TearDown still runs, with m_wke null and no account service, and it checks
        // for both.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
        const std::string base = m_server.BaseUrl() + "/";
        // The address is plain ASCII, so widening it character by character gives the right text.
        // The ini must name this server before the identity is loaded from it.
        testing_support::WriteServicesIni(m_home, L"[BUILD]\r\nAppServiceBase=" + std::wstring(base.begin(), base.end()) +
                                                      L"\r\n");
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        InitAccountServiceOnce(ProductIdentity::Load());

        ASSERT_TRUE(m_loader.Load(PELLORA_NODE_SO)) << m_loader.ErrorText();
        m_wke = &m_loader.Table();
        // The resolver and the allowed origins are handed over before the engine is initialised,
        // and the dialogs get the engine only after that has succeeded.
        m_wke->wkeSetHostContainerResolver(ContainerOf);
        const std::wstring origin(base.begin(), base.end());
        const wchar_t* origins[] = {origin.c_str()};
        m_wke->wkeSetAllowedOrigins(origins, 1);
        ASSERT_TRUE(m_wke->wkeInitializeEx(nullptr));
        SWkeWebkit::SetEngine(m_wke);
        // The recorder keeps the address the dialog wants opened. It captures the fixture, so
        // TearDown has to remove it.
        win32::SetShellExecuteRecorder(
            [this](const std::wstring&, const std::wstring& file, const std::wstring&) { m_opened.push_back(file); });
    }
    void TearDown() override {
        // The hook holds references to locals of the finished test body, so it is dropped before
        // anything else.
        SHostDialog::SetModalHook(nullptr);
        win32::SetShellExecuteRecorder(nullptr);
        // The dialogs let go of the engine before it shuts down, so no web view can be made on a
        // stopped one.
        SWkeWebkit::SetEngine(nullptr);
        if (m_wke != nullptr) m_wke->wkeShutdown();
        if (AccountManager::IsInitialised()) AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        SOUI::ReleaseGlobalUiResources(m_globals);
        win32::SetScreen(nullptr);
    }

    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_globals;
    testing_support::ScopedDataHome m_home;
    testing_support::ScopedNoProxy m_noProxy;
    LoopbackHttpServer m_server;
    CWkeLoader m_loader;
    // Points into m_loader's table, so it is valid only while m_loader exists and stays null if
    // SetUp stops early.
    const wkeFunctionTable* m_wke = nullptr;
    std::vector<std::wstring> m_opened;
};

TEST_F(SDlgWkeGuiTest, ThePageSizesTheDialogAndOnlyItsOwnOriginReachesTheFunctions) {
    // The frame comes from "localhost": same server, another origin.
    const std::string frameUrl = "http://localhost:" + std::to_string(m_server.Port()) + "/frame";
    // The replies are set before the dialog exists, since it asks for its page as soon as it runs.
    m_server.SetReply("/Index/UserLogin/DoMergeLogin", HttpReply::Answer(200, LoginPage(frameUrl), kHtml));
    m_server.SetReply("/frame", HttpReply::Answer(200, kFrame, kHtml));
    m_server.SetReply("/frame-done", HttpReply::Answer(200, "done"));
    // The frame fetches /frame-done as its last step, so this request in the server's record means
    // that all its attempts have been made.
    auto frameDone = [&] {
        for (const auto& request : m_server.Requests()) {
            if (request.Path() == "/frame-done") return true;
        }
        return false;
    };

    testing_support::TestWindow owner;
    SetWindowPos(owner.Handle(), nullptr, 80, 60, 1000, 700, SWP_NOZORDER);
    SDlgWke dlg;
    dlg.SetType(SDlgWke::kLogin);
    // DoModal calls this hook in place of waiting for a user, and the value it returns becomes the
    // dialog's end code.
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        // The page load, the help address and the frame finish independently, so all three are
        // awaited; the text shows which one was missing after a time-out.
        EXPECT_TRUE(PumpWithGLib([&] { return dlg.GetLoadStatus() == 0 && !m_opened.empty() && frameDone(); }))
            << "loaded " << dlg.GetLoadStatus() << ", opened " << m_opened.size() << ", frame " << frameDone();
        // The frame's calls went out before its fetch; a second more lets any answer arrive.
        PumpWithGLib([] { return false; }, 1);
        // Compared as a whole list: the frame also asked for an address of its own, and had that
        // call got through there would be a second entry.
        EXPECT_EQ(m_opened, std::vector<std::wstring>{L"https://help.example.test/a"});
        EXPECT_FALSE(dlg.IsErrorShown());

        auto* web = dlg.FindChildByName2<SWkeWebkit>(L"wke_test");
        const SOUI::CSize content = web->GetContentSize();
        const int pad = dlg.GetRoot()->GetPaddingPx().left;
        RECT rc{};
        dlg.GetWindowRect(&rc);
        // The padding counts on both sides. With a padding of 7, content of 420 x 300 gives a
        // dialog of 434 x 314.
        EXPECT_EQ(rc.right - rc.left, content.cx + 2 * pad);
        EXPECT_EQ(rc.bottom - rc.top, content.cy + 2 * pad);
        // The page's body is 420 wide by its style, so a dialog still at its loading square of 140
        // would not pass.
        EXPECT_GE(content.cx, 420);

        // The dialog with its page painted over the web view, for people to look at.
        EXPECT_TRUE(PumpWithGLib([&] { return uikit_testing::IsLaidOut(dlg); }));
        std::string error;
        const uikit_testing::ScopedSurface shot = uikit_testing::HostShotWithPage(dlg, *web, *m_wke, &error);
        EXPECT_NE(shot, nullptr) << error;
        if (shot != nullptr) {
            const std::filesystem::path png = testing_support::TestOutputPath("SDlgWkeGuiTest.png");
            EXPECT_EQ(cairo_surface_write_to_png(shot.get(), png.c_str()), CAIRO_STATUS_SUCCESS);
        }
        // Code 1 from the login page ends the dialog with 1, and the frame tried exactly that.
        // Getting 77 back therefore shows that its calls had no effect.
        return 77;
    });
    EXPECT_EQ(dlg.DoModal(owner.Handle()), 77) << "the frame ended nothing";
}

}  // namespace
