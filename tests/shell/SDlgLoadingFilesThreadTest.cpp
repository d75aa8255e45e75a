#include "SDlgLoadingFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CTaskbarHelper.h"
#include "FakeLoadingPart.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SProgress.h"
#include "TestWindow.h"

using SOUI::SDlgLoadingFiles;
using SOUI::SHostDialog;
using shell_testing::FakeLoadingPart;

namespace {

std::vector<std::wstring> Paths(int n) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < n; ++i) paths.push_back(L"/data/扫描件/报告" + std::to_wstring(i) + L".pdf");
    return paths;
}

using Inside = std::function<std::optional<INT_PTR>(SDlgLoadingFiles&)>;

class SDlgLoadingFilesThreadTest : public ::testing::Test {
protected:
    SDlgLoadingFilesThreadTest() {
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        CTaskbarHelper::CreateInstance(m_owner.Handle());
    }
    ~SDlgLoadingFilesThreadTest() override {
        SHostDialog::SetModalHook(nullptr);
        CTaskbarHelper::DestroyInstance();
        SOUI::ReleaseGlobalUiResources(m_resources);
    }

    // Runs `dlg` over the owner; `inside` runs once it is shown and gives the end code (none: the
    // posted input or the dialog itself ends it).
    INT_PTR Run(SDlgLoadingFiles& dlg, const Inside& inside) {
        SHostDialog::SetModalHook([&](SHostDialog*, const SOUI::SStringW&) {
            dlg.UpdateLayout();
            return inside(dlg);
        });
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(m_owner.Handle());
    }
    static SOUI::SStringW Text(SDlgLoadingFiles& d, const wchar_t* name) {
        return d.FindChildByName(name)->GetWindowText();
    }
    static void WaitFor(const std::atomic<int>& flag) {
        while (flag.load() == 0) std::this_thread::yield();
    }
    bool TaskbarShowsProgress() {
        const auto button = win32::GetTaskbarProgress(m_owner.Handle());
        return button.has_value() && button->state != TBPF_NOPROGRESS;
    }

    testing_support::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TestWindow m_owner;
};

}  // namespace

TEST_F(SDlgLoadingFilesThreadTest, ShowsTheFirstFileAtOnceThenTheProgressOfTheWholeList) {
    FakeLoadingPart part;
    SDlgLoadingFiles dlg(&part, Paths(3));
    std::vector<std::wstring> seen;
    int barValue = -1;
    const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
        seen.push_back(Text(d, L"labelCurrentFileIndex").c_str());
        WaitFor(part.finished);
        d.SendMessage(WM_TIMER, SDlgLoadingFiles::kRefreshTimerId);
        seen.push_back(Text(d, L"labelCurrentFileIndex").c_str());
        seen.push_back(Text(d, L"labelCurrentFileName").c_str());
        barValue = d.FindChildByName2<SOUI::SProgress>(L"proProgress")->GetValue();
        // The page's end message makes the main window close the dialog.
        d.PostMessage(WM_CLOSE);
        return std::nullopt;
    });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1/3", L"3/3", L"报告2"}));
    EXPECT_EQ(barValue, 3);
    EXPECT_EQ(part.handled, Paths(3));
    EXPECT_EQ(part.totalCount, 3);
    EXPECT_FALSE(dlg.HasWorker());
    EXPECT_FALSE(TaskbarShowsProgress());
    EXPECT_FALSE(m_kit.LogContains(L"not found"));
}

TEST_F(SDlgLoadingFilesThreadTest, StoppingMidListFinishesTheCurrentPathLeavesTheRestAndEndsWith8) {
    const struct {
        const char* what;
        std::function<void(SDlgLoadingFiles&)> stop;
    } kCases[] = {
        {"close button", [](SDlgLoadingFiles& d) { d.FindChildByName(L"btn_close")->FireCommand(); }},
        {"Esc", [](SDlgLoadingFiles& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE); }},
        {"WM_CLOSE", [](SDlgLoadingFiles& d) { d.PostMessage(WM_CLOSE); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeLoadingPart part(/*holdAtIndex=*/2);
        SDlgLoadingFiles dlg(&part, Paths(100));
        bool showedProgress = false;
        std::wstring index;
        const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            WaitFor(part.holding);
            d.SendMessage(WM_TIMER, SDlgLoadingFiles::kRefreshTimerId);
            index = Text(d, L"labelCurrentFileIndex").c_str();
            showedProgress = TaskbarShowsProgress();
            c.stop(d);
            return std::nullopt;
        });
        EXPECT_EQ(code, 8);
        EXPECT_EQ(index, L"3/100");
        EXPECT_TRUE(showedProgress);
        const std::vector<std::wstring> all = Paths(100);
        EXPECT_EQ(part.handled, std::vector<std::wstring>(all.begin(), all.begin() + 3));
        EXPECT_EQ(part.finished.load(), 1);
        // Reset after the join, so the next load starts uncancelled.
        EXPECT_EQ(part.cancelRequested.load(), 0);
        EXPECT_FALSE(dlg.IsRunning());
        EXPECT_FALSE(dlg.HasWorker());
        EXPECT_FALSE(TaskbarShowsProgress());
    }
}

TEST_F(SDlgLoadingFilesThreadTest, ADialogDestroyedWhileLoadingStopsAndJoinsTheWorkerWhenItEnds) {
    FakeLoadingPart part(/*holdAtIndex=*/0);
    {
        SDlgLoadingFiles dlg(&part, Paths(5));
        Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            WaitFor(part.holding);
            d.DestroyWindow();
            return std::nullopt;
        });
        EXPECT_TRUE(dlg.IsRunning());
    }
    EXPECT_EQ(part.handled, std::vector<std::wstring>{Paths(5).front()});
    EXPECT_EQ(part.finished.load(), 1);
    EXPECT_EQ(part.cancelRequested.load(), 0);
}
