#include "SPartCaption.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CPluginLibrary.h"
#include "GlobalUiResources.h"
#include "IniBytes.h"
#include "MessagePump.h"
#include "RecordingFoundationUi.h"
#include "RecordingSplash.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgBaseWnd.h"
#include "SResProviderFiles.h"
#include "SResProviderPE.h"
#include "SplashPipe.h"
#include "TempDir.h"
#include "WidgetRegistration.h"

namespace {

// Stands for the main window: records what reaches it and answers 1165 as the main window
// does (ready, then 1345).
class MainWindowStandIn : public SOUI::SDlgBaseWnd {
public:
    MainWindowStandIn() : SDlgBaseWnd(L"LAYOUT:caption_host") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override {
        if (msg == kMsgFinishStartup || msg == kMsgStartupDone || msg == kMsgProcessPendingArgs || msg == WM_CLOSE) {
            received.push_back(msg);
        }
        if (msg == kMsgStartupDone) {
            ready = true;
            PostMessage(kMsgProcessPendingArgs);
            lResult = 0;
            return TRUE;
        }
        if (msg == WM_CLOSE || msg == kMsgProcessPendingArgs) {
            lResult = 0;
            return TRUE;
        }
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, id);
    }
    std::vector<UINT> received;
    bool ready = false;
};

class SPartCaptionTest : public testing_support::CleanQueueTest {
protected:
    void SetUp() override {
        CleanQueueTest::SetUp();
        CDlgModalStack::ResetForTesting();
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        SOUI::RegisterWidgetFactories(m_app);
        m_app.AddResProvider(std::make_shared<SOUI::SResProviderPE>());
        m_files->Init(SOUI::SStringW(m_dir.Wide()));
        m_app.AddResProvider(m_files);
        m_dir.WriteFile("layout/caption_host.xml",
                        R"(<SOUI name="caption_host" size="900,48"><root layout="vbox">)"
                        R"(<part name="part_caption" size="-2,48" src="LAYOUT:part_main_caption_own"/>)"
                        R"(</root></SOUI>)");
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
    }
    void TearDown() override {
        CloseHost();
        SplashPipe::ResetInstanceForTest();
        if (AccountManager::IsInitialised()) AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        SOUI::ReleaseGlobalUiResources(m_globals);
        CDlgModalStack::ResetForTesting();
        CleanQueueTest::TearDown();
    }
    // Settings, the recording splash, the host and its caption; then the caption's OnInit and
    // everything it posted.
    void RunChain(const std::wstring& ini) {
        m_home.dir().WriteFile("data/ZoVIRAzovezidEr/services.ini", testing_support::Utf16LeFile(ini));
        SplashPipe::ResetInstanceForTest(testing_support::RecordingSplash::Program());
        ASSERT_EQ(SplashPipe::Instance().Launch(), 0);
        CloseHost();
        m_hostWnd = std::make_unique<MainWindowStandIn>();
        ASSERT_NE(m_hostWnd->Create(nullptr), nullptr);
        auto* part = m_hostWnd->FindChildByName2<SOUI::SCtrlPart>(L"part_caption");
        ASSERT_NE(part, nullptr);
        m_caption = std::make_unique<SPartCaption>(m_hostWnd.get(), part);
        part->SetPartHandler(m_caption.get());
        m_hostWnd->RegisterPart(part);
        m_caption->OnInit();
        win32::PumpPending();
    }
    void CloseHost() {
        m_caption.reset();
        if (m_hostWnd && m_hostWnd->GetHwnd() != nullptr) m_hostWnd->DestroyWindow();
        m_hostWnd.reset();
        win32::PumpPending();
    }
    MainWindowStandIn& Host() { return *m_hostWnd; }

    testing_support::ScopedDataHome m_home;
    testing_support::RecordingSplash m_splash;
    testing_support::RecordingFoundationUi m_ui;
    testing_support::TempDir m_dir;
    SOUI::SApplication m_app{nullptr, L"caption-test"};
    std::shared_ptr<SOUI::SResProviderFiles> m_files = std::make_shared<SOUI::SResProviderFiles>();
    SOUI::GlobalUiResources m_globals;
    std::unique_ptr<MainWindowStandIn> m_hostWnd;
    std::unique_ptr<SPartCaption> m_caption;
};

TEST_F(SPartCaptionTest, DecisionTrueRunsTheWholeChain) {
    RunChain(L"");
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgFinishStartup, kMsgStartupDone, kMsgProcessPendingArgs}));
    EXPECT_TRUE(Host().ready);
    EXPECT_EQ(m_caption->GetPendingTasks(), (SPartCaption::PendingTaskMap{{L"UinstSele", true}, {L"UpdateApp", true}}));
    EXPECT_FALSE(m_caption->IsClosingForUpdate());
    EXPECT_EQ(m_splash.Received(), "state:加载中...\nprogress:30\nprogress:60\nprogress:80\nprogress:100\nexit:\n");
    EXPECT_TRUE(m_ui.tipBoxes.empty());  // the silent check says nothing
}

TEST_F(SPartCaptionTest, DecisionFalseEndsEarlyButStillMakesTheWindowReady) {
    RunChain(L"[SERVER]\r\nSync=0\r\n");
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgStartupDone, kMsgProcessPendingArgs}));
    EXPECT_TRUE(Host().ready);
    EXPECT_TRUE(m_caption->GetPendingTasks().empty());
    EXPECT_EQ(m_splash.Received(), "state:加载中...\nprogress:30\nprogress:60\nprogress:100\nexit:\n");
}

TEST_F(SPartCaptionTest, TovunoAboveZeroAsksTheWindowToClose) {
    const struct {
        const wchar_t* value;
        bool close;
    } kCases[] = {{L"1", true}, {L"0", false}, {L"-5", false}, {L"abc", false}, {L"", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        RunChain(std::wstring(L"[VALUES]\r\ntovuno=") + c.value + L"\r\n");
        const bool closed = std::find(Host().received.begin(), Host().received.end(), WM_CLOSE) != Host().received.end();
        EXPECT_EQ(closed, c.close);
        EXPECT_TRUE(Host().ready);  // the chain goes on
    }
}

TEST_F(SPartCaptionTest, CopyDataRecordOfAnotherSizeChangesNothing) {
    RunChain(L"");
    Host().received.clear();
    for (DWORD size : {535u, 537u, 536u}) {
        CopyDataRecord record{};
        record.code = kRecordUinstSele;
        COPYDATASTRUCT cds{0, size, &record};
        SendMessageW(Host().GetHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        win32::PumpPending();
    }
    // Only the 536-byte record posts 1165 again.
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgStartupDone, kMsgProcessPendingArgs}));
}

TEST_F(SPartCaptionTest, TitleAndHiddenAccountAreaByDefault) {
    RunChain(L"");
    SOUI::SWindow* title = Host().FindChildByName(L"text_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetWindowText(), L"PelloraRODiver");
    for (const wchar_t* name : {L"btn_close", L"btn_min", L"btn_max", L"btn_restore", L"btn_menu"}) {
        EXPECT_NE(Host().FindChildByName(name), nullptr) << name;
    }
    EXPECT_FALSE(Host().FindChildByName(L"btn_sign")->IsVisible());
    EXPECT_FALSE(Host().FindChildByName(L"img_head")->IsVisible());
}

TEST_F(SPartCaptionTest, LoginSwitchOnShowsTheSignButton) {
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n");
    SOUI::SWindow* sign = Host().FindChildByName(L"btn_sign");
    EXPECT_TRUE(sign->IsVisible());
    EXPECT_EQ(sign->GetWindowText(), L"登录");
    EXPECT_FALSE(Host().FindChildByName(L"img_head")->IsVisible());
}

}  // namespace
