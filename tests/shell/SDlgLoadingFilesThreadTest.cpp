#include "SDlgLoadingFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

// A page whose LoadFiles is stuck (a read on a hung file system): it comes back only when the
// test lets it, cancel or not.
class StuckLoadingPart : public ILoadingFilePart {
public:
    void LoadFiles(std::vector<std::wstring> paths) override {
        ++runs;
        const int run = runs.load();
        std::unique_lock<std::mutex> lock(m_mutex);
        entered = run;
        m_cond.wait(lock, [&] { return m_released; });
        sawCancel = cancelRequested.load();
        lastPaths = std::move(paths);
        finished = run;
        m_cond.notify_all();
    }
    // Lets every run go; `byDeadline` says the test gave up waiting for the dialog first.
    void Release(bool byDeadline = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_released && byDeadline) m_releasedByDeadline = true;
        m_released = true;
        m_cond.notify_all();
    }
    // Waits (bounded, generously) until run `run` has ended.
    bool WaitFinished(int run) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30), [&] { return finished.load() >= run; });
    }

    bool ReleasedByDeadline() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_releasedByDeadline;
    }

    std::atomic<int> runs{0};
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    std::atomic<int> sawCancel{-1};
    std::vector<std::wstring> lastPaths;  // read after `finished`

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_released = false;
    bool m_releasedByDeadline = false;
};

// Lets a stuck page go after a generous deadline, so a dialog that waits for it fails the test
// instead of hanging it.
class ReleaseAfterDeadline {
public:
    explicit ReleaseAfterDeadline(StuckLoadingPart& part)
        : m_thread([this, &part] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, std::chrono::seconds(30), [&] { return m_done; })) part.Release(true);
          }) {}
    ~ReleaseAfterDeadline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};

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

// The ways a user stops the dialog.
const struct {
    const char* what;
    std::function<void(SDlgLoadingFiles&)> stop;
} kStops[] = {
    {"close button", [](SDlgLoadingFiles& d) { d.FindChildByName(L"btn_close")->FireCommand(); }},
    {"Esc", [](SDlgLoadingFiles& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE); }},
    {"WM_CLOSE", [](SDlgLoadingFiles& d) { d.PostMessage(WM_CLOSE); }},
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
    EXPECT_EQ(part.totalCount.load(), 3);
    EXPECT_FALSE(dlg.HasWorker());
    EXPECT_FALSE(TaskbarShowsProgress());
    EXPECT_FALSE(m_kit.LogContains(L"not found"));
}

TEST_F(SDlgLoadingFilesThreadTest, StoppingMidListFinishesTheCurrentPathLeavesTheRestAndEndsWith8) {
    for (const auto& c : kStops) {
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

TEST_F(SDlgLoadingFilesThreadTest, StopReturnsAtOnceWhileThePageIsStuckAndTheLoaderFinishesOnItsOwn) {
    StuckLoadingPart part;
    {
        ReleaseAfterDeadline deadline(part);
        SDlgLoadingFiles dlg(&part, Paths(4));
        const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            WaitFor(part.entered);
            d.FindChildByName(L"btn_close")->FireCommand();
            return std::nullopt;
        });
        EXPECT_EQ(code, 8);
        EXPECT_FALSE(dlg.IsRunning());
        EXPECT_FALSE(dlg.HasWorker());
        EXPECT_EQ(part.finished.load(), 0) << "the stop waited for the stuck page";
    }
    // The dialog is gone; its loader ends later and still sees the stop.
    part.Release();
    ASSERT_TRUE(part.WaitFinished(1));
    EXPECT_FALSE(part.ReleasedByDeadline());
    EXPECT_EQ(part.sawCancel.load(), 1);
    EXPECT_EQ(part.lastPaths, Paths(4));
}

TEST_F(SDlgLoadingFilesThreadTest, ANewLoadOfAPageWhoseStoppedLoaderIsStillStuckWaitsForIt) {
    StuckLoadingPart part;
    ReleaseAfterDeadline deadline(part);
    {
        SDlgLoadingFiles first(&part, Paths(2));
        Run(first, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            WaitFor(part.entered);
            d.PostMessage(WM_CLOSE);
            return std::nullopt;
        });
    }
    SDlgLoadingFiles second(&part, Paths(3));
    int runsWhileFirstStuck = -1;
    Run(second, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
        runsWhileFirstStuck = part.runs.load();
        part.Release();
        EXPECT_TRUE(part.WaitFinished(2));
        d.PostMessage(WM_CLOSE);
        return std::nullopt;
    });
    EXPECT_FALSE(part.ReleasedByDeadline());
    EXPECT_EQ(runsWhileFirstStuck, 1);
    // The second run starts uncancelled, with its own list.
    EXPECT_EQ(part.sawCancel.load(), 0);
    EXPECT_EQ(part.lastPaths, Paths(3));
}

// Named paths are expanded on the loader's thread, with the dialog's progress: the page gets what
// the walk found, the main window what it refused, and the count is that of the found files.
TEST_F(SDlgLoadingFilesThreadTest, NamedPathsAreExpandedOnTheLoaderBeforeThePageTakesThem) {
    FakeLoadingPart part;
    auto refusals = std::make_shared<SOUI::LoadRefusals>();
    const SOUI::NamedPathExpander walk = [](const std::vector<std::wstring>& names, std::vector<std::wstring>& paths,
                                            FailureMap& refused, const FoundPathWatch& goOn) {
        for (const std::wstring& path : Paths(3)) {
            if (!goOn(path)) return false;
            paths.push_back(path);
        }
        refused[L"reason"] = names;
        return true;
    };
    SDlgLoadingFiles dlg(&part, {L"/data/扫描件", L"/data/gone"}, walk, refusals);
    std::wstring index;
    const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
        WaitFor(part.finished);
        d.SendMessage(WM_TIMER, SDlgLoadingFiles::kRefreshTimerId);
        index = Text(d, L"labelCurrentFileIndex").c_str();
        d.PostMessage(WM_CLOSE);
        return std::nullopt;
    });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(part.handled, Paths(3));
    EXPECT_EQ(part.totalCount.load(), 3);
    EXPECT_EQ(index, L"3/3");
    EXPECT_TRUE(dlg.HandedToPage());
    std::lock_guard<std::mutex> lock(refusals->mutex);
    EXPECT_EQ(refusals->failures, (FailureMap{{L"reason", {L"/data/扫描件", L"/data/gone"}}}));
}

// A walk of a huge folder runs beside the dialog: its timer keeps showing how many files were
// found, and its stop ends the walk; the page is never handed the list.
TEST_F(SDlgLoadingFilesThreadTest, TheDialogServesWhileTheWalkRunsAndItsStopEndsTheWalk) {
    for (const auto& c : kStops) {
        SCOPED_TRACE(c.what);
        FakeLoadingPart part;
        std::atomic<int> found{0};
        std::atomic<int> stopped{0};
        // A walk without end: only the dialog's stop ends it.
        const SOUI::NamedPathExpander endless = [&](const std::vector<std::wstring>& names,
                                                    std::vector<std::wstring>& paths, FailureMap&,
                                                    const FoundPathWatch& goOn) {
            for (int i = 0;; ++i) {
                const std::wstring path = names.front() + L"/" + std::to_wstring(i) + L".pdf";
                if (!goOn(path)) break;
                paths.push_back(path);
                ++found;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            stopped = 1;
            return false;
        };
        SDlgLoadingFiles dlg(&part, {L"/data/大文件夹"}, endless, std::make_shared<SOUI::LoadRefusals>());
        bool counting = false;
        const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            // Served by the dialog's own timer while the walk goes on.
            counting = testing_support::PumpUntil(
                [&] {
                    const std::wstring shown = Text(d, L"labelCurrentFileIndex").c_str();
                    return found.load() > 0 && !shown.empty() && shown.find(L'/') == std::wstring::npos &&
                           std::stoi(shown) > 0;
                },
                30);
            c.stop(d);
            return std::nullopt;
        });
        EXPECT_TRUE(counting);
        EXPECT_EQ(code, 8);
        EXPECT_EQ(stopped.load(), 1);
        EXPECT_TRUE(part.handled.empty());
        EXPECT_EQ(part.finished.load(), 0);
        EXPECT_FALSE(dlg.HandedToPage());
        EXPECT_FALSE(dlg.HasWorker());
        EXPECT_EQ(part.cancelRequested.load(), 0);
        EXPECT_FALSE(TaskbarShowsProgress());
    }
}

// A dialog told to hold what the walk gives ends by itself with the files instead of handing them
// to the page (the main window asks first); a walk that gives nothing still reaches the page, so
// its end message reports what was refused.
TEST_F(SDlgLoadingFilesThreadTest, HeldFilesComeBackInsteadOfGoingToThePage) {
    for (const int given : {3, 0}) {
        SCOPED_TRACE(given);
        FakeLoadingPart part;
        auto refusals = std::make_shared<SOUI::LoadRefusals>();
        const SOUI::NamedPathExpander walk = [given](const std::vector<std::wstring>& names,
                                                     std::vector<std::wstring>& paths, FailureMap& refused,
                                                     const FoundPathWatch& goOn) {
            for (const std::wstring& path : Paths(given)) {
                if (!goOn(path)) return false;
                paths.push_back(path);
            }
            refused[L"reason"] = names;
            return true;
        };
        SDlgLoadingFiles dlg(&part, {L"/data/list"}, walk, refusals);
        dlg.HoldFiles();
        const INT_PTR code = Run(dlg, [&](SDlgLoadingFiles& d) -> std::optional<INT_PTR> {
            if (given > 0) return std::nullopt;
            WaitFor(part.finished);
            d.PostMessage(WM_CLOSE);
            return std::nullopt;
        });
        EXPECT_EQ(code, given > 0 ? SDlgLoadingFiles::kHeldCode : SDlgLoadingFiles::kStoppedCode);
        EXPECT_EQ(dlg.TakeHeldFiles(), Paths(given));
        EXPECT_EQ(part.finished.load(), given > 0 ? 0 : 1);
        EXPECT_EQ(dlg.HandedToPage(), given == 0);
        EXPECT_FALSE(dlg.HasWorker());
        EXPECT_FALSE(TaskbarShowsProgress());
        std::lock_guard<std::mutex> lock(refusals->mutex);
        EXPECT_EQ(refusals->failures, (FailureMap{{L"reason", {L"/data/list"}}}));
    }
}
