#pragma once
// The main window of the program on off-screen hosts, with the program's own resources and
// widgets, recording modules in place of the feature pages, and the confirmation boxes answered
// by the test. One per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CModuleRegistry.h"
#include "CPluginLibrary.h"
#include "GlobalSetting.h"
#include "GlobalUiResources.h"
#include "IModulePart.h"
#include "MessagePump.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SHostDialog.h"
#include "SHostMsgIds.h"
#include "SResProviderPE.h"
#include "TempDir.h"
#include "VirtualClock.h"
#include "WidgetRegistration.h"

namespace shell_testing {

// A feature page that records what the shell asks of it and answers as told.
class RecordingModule : public IModulePart {
public:
    RecordingModule(int id, SDlgMain* main, SOUI::SCtrlPart* part) : IModulePart(main, part), id(id) {}

    void OnInit() override { ++initCount; }
    void OnCommand(WORD, WORD, LPARAM) override {}
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        messages.push_back(msg);
        // The exit wait ended: close again, this time approved.
        if (msg == SDlgMain::kMsgCloseAfterStop && mainWindow->IsClosing()) {
            exitApproved = true;
            PostMessageW(mainWindow->GetHwnd(), WM_CLOSE, 0, 0);
            if (partWindow != nullptr) partWindow->SetMsgHandled(TRUE);
        }
        return 0;
    }
    void OnCopyData(WPARAM, LPARAM) override {}
    void OnOutputSettingChanged(bool) override {}
    bool OnActivate(int, LPARAM) override {
        ++activateCount;
        return activateAnswer;
    }
    bool StopBeforeExit() override {
        ++stopCount;
        return stopAnswer;
    }
    bool ConfirmSwitch(const std::wstring& title) override {
        confirmTitles.push_back(title);
        return confirmAnswer;
    }
    void UpdateListUi() override {}
    void LoadFiles(std::vector<std::wstring>) override {}
    bool IsConverting() const override { return converting; }

    int id;
    int initCount = 0;
    int activateCount = 0;
    int stopCount = 0;
    bool activateAnswer = true;
    bool stopAnswer = true;
    bool converting = false;
    bool confirmAnswer = true;
    std::vector<std::wstring> confirmTitles;
    std::vector<UINT> messages;
};

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() {
        CPluginLibrary::SetFolderForTesting(std::filesystem::path(PELLORA_PROGRAM).parent_path().string());
        GlobalSetting::ResetForTesting();
        m_app = std::make_unique<SOUI::SApplication>();
        auto resources = std::make_shared<SOUI::SResProviderPE>();
        resources->Init();
        m_app->AddResProvider(resources);
        m_app->InitUiDef(L"uidef:xml_init");
        SOUI::RegisterWidgetFactories(*m_app);
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) {
            auto* module = new RecordingModule(id, main, part);
            modules[id] = module;
            return module;
        });
        SOUI::SHostDialog::SetModalHook([this](SOUI::SHostDialog*, const SOUI::SStringW& layout) {
            boxes.push_back(layout.str());
            return std::optional<INT_PTR>(boxAnswer);
        });
    }
    ~MainWindowFixture() override {
        SOUI::SHostDialog::SetModalHook(nullptr);
        SDlgMain::DeleteInstance();
        CModuleRegistry::SetFactoryForTesting(nullptr);
        SOUI::ReleaseGlobalUiResources(m_resources);
        AccountManager::ResetForTesting();
        m_app.reset();
        CDlgModalStack::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
    }

    SDlgMain* Main() {
        if (m_main == nullptr) {
            m_main = SDlgMain::Instance({});
            win32::PumpPending();
        }
        return m_main;
    }
    CModuleRegistry& Registry() { return *Main()->GetModuleRegistry(); }
    SOUI::SApplication& App() { return *m_app; }
    // Removes the posted 1337s from the queue; how many there were.
    int TakeSwitchNotices() {
        int n = 0;
        MSG msg{};
        while (PeekMessageW(&msg, Main()->GetHwnd(), SDlgMain::kMsgModuleSwitched, SDlgMain::kMsgModuleSwitched,
                            PM_REMOVE)) {
            ++n;
        }
        return n;
    }

    // Whether timer `id` of the main window runs; asking stops it, so it is set again (every
    // `ms`) when it ran.
    bool TimerRuns(UINT_PTR id, UINT ms) {
        const HWND main = Main()->GetHwnd();
        const bool ran = ::KillTimer(main, id) != FALSE;
        if (ran) ::SetTimer(main, id, ms, nullptr);
        return ran;
    }

    // What loading posted to the main window: the 1336s, and the module of 1335 (0: none).
    struct LoadNotices {
        int filesLoaded = 0;
        LPARAM doneModule = 0;
    };
    LoadNotices TakeLoadNotices() {
        LoadNotices notices;
        MSG msg{};
        while (PeekMessageW(&msg, Main()->GetHwnd(), 0, 0, PM_REMOVE)) {
            if (msg.message == SDlgMain::kMsgFileLoaded) ++notices.filesLoaded;
            if (msg.message == SDlgMain::kMsgLoadFilesDone) notices.doneModule = msg.lParam;
        }
        return notices;
    }
    // Makes module `id` the current one, its page made on the way.
    void ShowModule(int id) {
        Main();
        if (Registry().currentId != id) {
            EXPECT_TRUE(Registry().SwitchTo(id));
            win32::PumpPending();
        }
    }

    testing_support::ScopedDataHome m_home;
    std::map<int, RecordingModule*> modules;
    std::vector<std::wstring> boxes;
    INT_PTR boxAnswer = 1;

private:
    std::unique_ptr<SOUI::SApplication> m_app;
    SOUI::GlobalUiResources m_resources;
    SDlgMain* m_main = nullptr;
};

}  // namespace shell_testing
