/*
 * Runs a caption part through its start-up inside a small host window and lets a test ask what
 * came of it. SetUp clears the process-wide singletons and registers widgets, resources and the
 * host's layout, all of which RunChain needs. RunChain then writes the service settings, launches
 * the splash, builds host and caption, and pumps the queue until the posted messages are handled.
 * Afterwards Received looks in the host's message record and Traced in the service trace file.
 * TearDown takes the host down first, while the services and UI resources it may use still exist.
 */
#pragma once
// The caption part's test surroundings: a stand-in for the main window whose caption part
// loads the real caption layout, the offline service plug-ins of the build with a temporary
// data folder and a call trace, and the recording splash. Headless unless a test installs a
// display before RunChain.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CPluginLibrary.h"
#include "GlobalUiResources.h"
#include "MessagePump.h"
#include "OfflineServices.h"
#include "RecordingFoundationUi.h"
#include "RecordingSplash.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgBaseWnd.h"
#include "SHostDialog.h"
#include "SPartCaption.h"
#include "SResProviderFiles.h"
#include "SResProviderPE.h"
#include "Shell.h"
#include "SplashPipe.h"
#include "TempDir.h"
#include "WidgetRegistration.h"

namespace shell_testing {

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
        // kMsgProcessPendingArgs is posted, not sent, so it is recorded after kMsgStartupDone and
        // only once the queue is pumped.
        if (msg == kMsgStartupDone) {
            ready = true;
            PostMessage(kMsgProcessPendingArgs);
            lResult = 0;
            return TRUE;
        }
        // WM_CLOSE stops here: the base class does not see it, so a close request is recorded
        // while the window stays up until CloseHost destroys it.
        if (msg == WM_CLOSE || msg == kMsgProcessPendingArgs) {
            lResult = 0;
            return TRUE;
        }
        // kMsgFinishStartup comes this way too: it is recorded, then handled by the base class
        // like any other message.
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, id);
    }
    // In order of arrival, with one entry per arrival, so a repeated message shows up twice.
    std::vector<UINT> received;
    bool ready = false;
};

class CaptionFixture : public testing_support::CleanQueueTest {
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
                        R"(<SOUI name="caption_host" size="700,48"><root layout="vbox">)"
                        R"(<part name="part_caption" size="-2,48" src="LAYOUT:part_main_caption_own"/>)"
                        R"(</root></SOUI>)");
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
    }
    void TearDown() override {
        SOUI::SHostDialog::SetModalHook(nullptr);
        win32::SetShellExecuteRecorder({});
        // This also pumps the queue, so it has to come before the account manager shuts down and
        // the global resources are released.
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
        // A failed ASSERT_* leaves only this method, not the calling test.
        testing_support::WriteServicesIniWithTrace(m_home, m_trace, ini);
        SplashPipe::ResetInstanceForTest(testing_support::RecordingSplash::Program());
        ASSERT_EQ(SplashPipe::Instance().Launch(), 0);
        // Drops the host of an earlier RunChain in the same test, so the new one starts with an
        // empty record and ready false.
        CloseHost();
        m_hostWnd = std::make_unique<MainWindowStandIn>();
        ASSERT_NE(m_hostWnd->Create(nullptr), nullptr);
        auto* part = m_hostWnd->FindChildByName2<SOUI::SCtrlPart>(L"part_caption");
        ASSERT_NE(part, nullptr);
        m_caption = std::make_unique<SPartCaption>(m_hostWnd.get(), part);
        // The handler is set and the part registered before OnInit, so what OnInit posts finds the
        // caption connected when the queue is pumped.
        part->SetPartHandler(m_caption.get());
        m_hostWnd->RegisterPart(part);
        m_caption->OnInit();
        win32::PumpPending();
    }
    void CloseHost() {
        // The caption was built with a raw pointer to the host, so it goes first. With no host
        // left, only the pump runs.
        m_caption.reset();
        if (m_hostWnd && m_hostWnd->GetHwnd() != nullptr) m_hostWnd->DestroyWindow();
        m_hostWnd.reset();
        win32::PumpPending();
    }
    MainWindowStandIn& Host() { return *m_hostWnd; }
    bool Traced(const std::string& line) const {
        // The added newline ties the match to the end of a line, not to its start: "b c" matches
        // the line "a b c", but "a b" does not.
        return testing_support::ServiceTrace(m_trace).find(line + "\n") != std::string::npos;
    }
    // A program folder of its own with the plug-ins and an updater that starts and ends.
    void UseProgramFolderWithUpdater() {
        const std::filesystem::path program = m_home.dir().path() / "program";
        std::filesystem::create_directories(program);
        for (const char* plugin : {"vip.so", "tovu.so"}) {
            // Throws if the link already exists, so this can be called once per test.
            std::filesystem::create_symlink(std::filesystem::path(PELLORA_PROGRAM_DIR) / plugin, program / plugin);
        }
        m_home.dir().WriteFile("program/DeZe", "#!/bin/sh\nexit 0\n");
        // The script needs its execute bit to be started as a program.
        std::filesystem::permissions(program / "DeZe", std::filesystem::perms::owner_all);
        CPluginLibrary::SetFolderForTesting(program.string());
    }
    bool Received(UINT msg) const {
        // Needs a living host: valid after RunChain has built one and until CloseHost.
        return std::find(m_hostWnd->received.begin(), m_hostWnd->received.end(), msg) != m_hostWnd->received.end();
    }

    testing_support::ScopedDataHome m_home;
    // Built from m_home, so it must stay declared after it.
    std::filesystem::path m_trace = m_home.dir().path() / "trace.txt";
    testing_support::RecordingSplash m_splash;
    testing_support::RecordingFoundationUi m_ui;
    testing_support::TempDir m_dir;
    SOUI::SApplication m_app{nullptr, L"caption-test"};
    std::shared_ptr<SOUI::SResProviderFiles> m_files = std::make_shared<SOUI::SResProviderFiles>();
    SOUI::GlobalUiResources m_globals;
    std::unique_ptr<MainWindowStandIn> m_hostWnd;
    std::unique_ptr<SPartCaption> m_caption;
};

}  // namespace shell_testing
