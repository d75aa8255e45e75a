#pragma once
// The bottom part's test surroundings: a stand-in for the main window whose bottom part loads
// the real bottom layout with the program's resources and skins, the offline service plug-ins
// of the build (advertisement library included) with a temporary data folder and a call trace,
// and a recording web engine whose pages from the advertisement service may call the bound
// functions. Headless unless a test installs a display before MakeBottom.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CPluginLibrary.h"
#include "FakeWebEngine.h"
#include "GlobalUiResources.h"
#include "MessagePump.h"
#include "OfflineServices.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgBaseWnd.h"
#include "SPartBottom.h"
#include "SResProviderFiles.h"
#include "SResProviderPE.h"
#include "SWkeWebkit.h"
#include "Shell.h"
#include "TempDir.h"
#include "WidgetRegistration.h"

namespace shell_testing {

// Stands for the main window: keeps the commands that reach it.
class BottomHostStandIn : public SOUI::SDlgBaseWnd {
public:
    BottomHostStandIn() : SDlgBaseWnd(L"LAYOUT:bottom_host") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override {
        if (msg == WM_COMMAND) commands.push_back(wParam);
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, id);
    }
    std::vector<WPARAM> commands;
};

// The bottom part with the advertisement page's address chosen by the test.
class TestBottom : public SPartBottom {
public:
    TestBottom(SOUI::SHostWnd* main, SOUI::SCtrlPart* part, std::wstring adAddress)
        : SPartBottom(main, part), m_adAddress(std::move(adAddress)) {}
    int addressAsked = 0;

protected:
    std::wstring AdPageAddress() override {
        ++addressAsked;
        return m_adAddress;
    }

private:
    std::wstring m_adAddress;
};

class BottomPartFixture : public testing_support::CleanQueueTest {
protected:
    static constexpr const wchar_t* kAdOrigin = L"https://ad.test";
    static constexpr const wchar_t* kAdPage = L"https://ad.test/Index/Ad/newClientAd?theme=default";

    void SetUp() override {
        CleanQueueTest::SetUp();
        CDlgModalStack::ResetForTesting();
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        auto embedded = std::make_shared<SOUI::SResProviderPE>();
        embedded->Init();
        m_app.AddResProvider(embedded);
        m_files->Init(SOUI::SStringW(m_dir.Wide()));
        m_app.AddResProvider(m_files);
        m_app.InitUiDef(L"uidef:xml_init");
        SOUI::RegisterWidgetFactories(m_app);
        m_dir.WriteFile("layout/bottom_host.xml",
                        R"(<SOUI name="bottom_host" size="900,40"><root layout="vbox">)"
                        R"(<part name="part_bottom" size="-2,40" colorBkgnd="#FFFFFF"/>)"
                        R"(</root></SOUI>)");
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
        SOUI::SWkeWebkit::SetEngine(&m_engine.Table());
        const wchar_t* origins[] = {kAdOrigin};
        m_engine.Table().wkeSetAllowedOrigins(origins, 1);
        win32::SetShellExecuteRecorder([this](const std::wstring& verb, const std::wstring& file, const std::wstring&) {
            opened.push_back(verb + L" " + file);
        });
    }
    void TearDown() override {
        win32::SetShellExecuteRecorder({});
        CloseHost();
        SOUI::SWkeWebkit::SetEngine(nullptr);
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        SOUI::ReleaseGlobalUiResources(m_globals);
        CDlgModalStack::ResetForTesting();
        CleanQueueTest::TearDown();
    }

    // Settings, the host and its bottom part made and initialised as the main window does.
    void MakeBottom(const std::wstring& ini, const std::wstring& adAddress = kAdPage) {
        testing_support::WriteServicesIniWithTrace(m_home, m_trace, ini);
        CloseHost();
        m_host = std::make_unique<BottomHostStandIn>();
        ASSERT_NE(m_host->Create(nullptr), nullptr);
        auto* part = m_host->FindChildByName2<SOUI::SCtrlPart>(L"part_bottom");
        ASSERT_NE(part, nullptr);
        m_bottom = std::make_unique<TestBottom>(m_host.get(), part, adAddress);
        part->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom");
        m_bottom->SetButtonSkins(L"own_btn_web", L"own_btn_customer", L"own_btn_update");
        part->SetPartHandler(m_bottom.get());
        m_host->RegisterPart(part);
        part->SSendMessage(WM_INITDIALOG, 0, 0);
        win32::PumpPending();
    }
    void CloseHost() {
        m_bottom.reset();
        if (m_host && m_host->GetHwnd() != nullptr) m_host->DestroyWindow();
        m_host.reset();
        win32::PumpPending();
    }
    SOUI::SWkeWebkit* AdView() const { return m_host->FindChildByName2<SOUI::SWkeWebkit>(L"ui_ad"); }
    const testing_support::FakeWebEngine::View& AdPage() const { return *m_engine.Find(AdView()->GetWebView()); }
    std::string Trace() const { return testing_support::ServiceTrace(m_trace); }

    testing_support::ScopedDataHome m_home;
    std::filesystem::path m_trace = m_home.dir().path() / "trace.txt";
    testing_support::TempDir m_dir;
    SOUI::SApplication m_app{nullptr, L"bottom-test"};
    std::shared_ptr<SOUI::SResProviderFiles> m_files = std::make_shared<SOUI::SResProviderFiles>();
    SOUI::GlobalUiResources m_globals;
    testing_support::FakeWebEngine m_engine;
    std::unique_ptr<BottomHostStandIn> m_host;
    std::unique_ptr<TestBottom> m_bottom;
    std::vector<std::wstring> opened;
};

}  // namespace shell_testing
