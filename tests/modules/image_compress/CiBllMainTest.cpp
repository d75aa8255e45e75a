/*
 * Tests the image page's back end against a real main window, a page that records the calls made
 * to it, and scripted answers for message boxes and file dialogs. The first group calls list,
 * folder and settings operations directly and compares return values with the recorded calls. The
 * batch group puts a module into the registry that passes worker results and idle reports to the
 * back end, so a run goes from OnStart or StartItem through the pool and the message queue to the
 * final report. Those tests must switch to the image module first and keep pumping messages, as
 * results arrive on this thread.
 */
#include "CiBllMain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CStatisticsQueue.h"
#include "FakeStatistics.h"
#include "GlobalSetting.h"
#include "ImageFixtures.h"
#include "IFoundationUi.h"
#include "ImgRowLook.h"
#include "ImgTestSupport.h"
#include "MainWindowFixture.h"
#include "ScriptedFileDialog.h"
#include "SDlgToastOwn.h"
#include "SHostDialog.h"
#include "Shell.h"
#include "TaskProbe.h"
#include "TextConvert.h"
#include "UsageStatistics.h"
#include "WinUser.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::MainWindowFixture;

// The fixture records a box by its layout name, so this is what a plain tip or question looks like
// in `boxes`.
constexpr const wchar_t* kTipBox = L"LAYOUT:XML_TIP";

// The page as the back end sees it: every call recorded.
class RecordingPage : public IImgCompressPage {
public:
    void RefreshList() override { calls.push_back(L"refresh"); }
    void SetListVisible(int visible) override { calls.push_back(L"visible " + std::to_wstring(visible)); }
    void RefreshAndSelectRow(int row) override { calls.push_back(L"select " + std::to_wstring(row)); }
    void SetStartCaption(const SStringW& caption) override { calls.push_back(L"caption " + caption.str()); }
    void LockSettings(bool locked) override { calls.push_back(locked ? L"lock" : L"unlock"); }
    void ShowRunEnd() override { calls.push_back(L"run end"); }
    // The last `n` calls, oldest first.
    std::vector<std::wstring> Last(size_t n) const {
        // The count is capped at the number of calls, so asking for more than were recorded gives
        // them all instead of an iterator before the beginning.
        return {calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end()};
    }
    HWND GetMainHwnd() const override { return main; }
    void ApproveClose() override { calls.push_back(L"approve close"); }

    HWND main = nullptr;
    std::vector<std::wstring> calls;
};

class CiBllMainTest : public MainWindowFixture {
protected:
    CiBllMainTest() {
        // Stands in for the shell: a folder that would be opened is noted in `opened` and the
        // tests can check which one and how often.
        win32::SetShellExecuteRecorder([this](const std::wstring&, const std::wstring& file, const std::wstring&) {
            opened.push_back(file);
        });
    }
    ~CiBllMainTest() override {
        // The recorder captures this fixture, so it is taken out before the members go. The
        // singletons are destroyed here because the base class, which owns the main window, is
        // torn down after this body.
        win32::SetShellExecuteRecorder({});
        CiBllMain::DestroyInstance();
        SOUI::SDlgToastOwn::DestroyInstance();
    }

    CiBllMain& Bll() {
        // The page answers GetMainHwnd from this field, so it is filled before the back end gets
        // to see the page. Repeated calls return the same singleton and set the same page again.
        page.main = Main()->GetHwnd();
        CiBllMain& bll = CiBllMain::Instance();
        bll.SetPage(&page);
        return bll;
    }
    void AddRows(std::initializer_list<const wchar_t*> paths) {
        for (const wchar_t* path : paths) {
            CiImageItem item;
            // Only the path is set; the other fields keep their defaults, and the file need not
            // exist because these tests do not analyse it.
            item.path = path;
            Bll().taskMgr.items.Put(item);
        }
    }
    // The path lists posted to the main window for module 1 (taken out of its queue).
    std::vector<std::vector<std::wstring>> TakePostedLists() {
        std::vector<std::vector<std::wstring>> lists;
        MSG msg{};
        while (PeekMessageW(&msg, Main()->GetHwnd(), SDlgMain::kMsgLoadFiles, SDlgMain::kMsgLoadFiles, PM_REMOVE)) {
            // The message carries a heap vector that belongs to whoever takes the message. It is
            // freed here after its content has been copied, and PM_REMOVE makes sure no later pump
            // delivers the same pointer again.
            std::unique_ptr<std::vector<std::wstring>> list(reinterpret_cast<std::vector<std::wstring>*>(msg.wParam));
            EXPECT_EQ(msg.lParam, 1);
            lists.push_back(*list);
        }
        return lists;
    }

    RecordingPage page;
    std::vector<std::wstring> opened;
};

TEST_F(CiBllMainTest, RemoveAllAsksOnlyForAListAndEmptiesItOnYes) {
    CiBllMain& bll = Bll();
    boxes.clear();
    EXPECT_EQ(bll.RemoveAll(), 1);  // empty: no question
    EXPECT_TRUE(boxes.empty());
    AddRows({L"/in/a.png", L"/in/b.png"});
    boxAnswer = 2;
    // A refusal also returns 1, so the return value tells "not busy" and not "emptied"; the row
    // count and the page's calls show the difference.
    EXPECT_EQ(bll.RemoveAll(), 1);
    EXPECT_EQ(bll.taskMgr.items.Count(), 2);
    EXPECT_TRUE(page.calls.empty());
    boxAnswer = 1;
    EXPECT_EQ(bll.RemoveAll(), 1);
    EXPECT_EQ(bll.taskMgr.items.Count(), 0);
    EXPECT_EQ(page.calls, (std::vector<std::wstring>{L"refresh", L"visible 0"}));
    // Two questions for three calls: the first call found an empty list and did not ask.
    EXPECT_EQ(boxes, (std::vector<std::wstring>{kTipBox, kTipBox}));
    // While converting: the busy tip, nothing else.
    AddRows({L"/in/a.png"});
    bll.AddState(CiBllMain::BLL_CONVERTING);
    boxes.clear();
    EXPECT_EQ(bll.RemoveAll(), 0);
    EXPECT_EQ(bll.AddFiles(), 0);
    EXPECT_EQ(bll.AddFolder(), 0);
    EXPECT_EQ(bll.ConfirmSwitch(L"PDF压缩"), 0);
    // One box for each of the four refused calls, which also shows that none of them went on to
    // ask its own question or open a dialog.
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(bll.taskMgr.items.Count(), 1);
}

TEST_F(CiBllMainTest, AddedFilesAndFolderContentsGoToTheMainWindowForModuleOne) {
    CiBllMain& bll = Bll();
    testing_support::TempDir dir;
    dir.WriteFile("photos/a.png", "a");
    dir.WriteFile("photos/sub/b.txt", "b");
    fs::create_directories(dir.path() / "empty");
    testing_support::ScopedScriptedFileDialog dialog;

    dialog.script().paths = {L"/in/a.png", L"/in/名 100%.jpg"};
    EXPECT_EQ(bll.AddFiles(), 1);
    dialog.script().paths = {dir.Wide() + L"/photos"};
    EXPECT_EQ(bll.AddFolder(), 1);
    dialog.script().paths = {dir.Wide() + L"/empty"};
    EXPECT_EQ(bll.AddFolder(), 1);  // posted all the same
    dialog.script().cancel = true;
    // A cancelled dialog returns 0 and posts nothing, which is why five calls leave three lists in
    // the queue.
    EXPECT_EQ(bll.AddFiles(), 0);
    EXPECT_EQ(bll.AddFolder(), 0);

    auto lists = TakePostedLists();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<std::wstring>{L"/in/a.png", L"/in/名 100%.jpg"}));
    // Folders go as named: the loading dialog walks them.
    EXPECT_EQ(lists[1], (std::vector<std::wstring>{dir.Wide() + L"/photos"}));
    EXPECT_EQ(lists[2], (std::vector<std::wstring>{dir.Wide() + L"/empty"}));
}

TEST_F(CiBllMainTest, RemovingARowSelectsItsSuccessorOrTheNewLastRow) {
    CiBllMain& bll = Bll();
    AddRows({L"/a", L"/b", L"/c", L"/d", L"/e"});
    boxAnswer = 1;
    const struct {
        int index;
        bool removed;
        std::vector<std::wstring> calls;
        // The rows left after the step. The steps build on each other, so their order matters: 5
        // rows become 4, 3, stay 3, then 2, 1 and 0.
        int count;
    } kSteps[] = {
        {4, true, {L"select 3"}, 4},          // the last of five
        {1, true, {L"select 1"}, 3},          // a middle row: its successor
        {7, false, {}, 3},                    // past the end, even after a yes
        {0, true, {L"select 0"}, 2},
        {1, true, {L"select 0"}, 1},
        {0, true, {L"select -1", L"visible 0"}, 0},  // the only row
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.index);
        page.calls.clear();
        EXPECT_EQ(bll.RemoveItemAt(s.index), s.removed);
        // The selection is the removed index, limited to the new last row: taking 4 out of five
        // rows selects 3, taking 1 out of four selects 1. An emptied list gives -1 and hides the
        // list as well.
        EXPECT_EQ(page.calls, s.calls);
        EXPECT_EQ(bll.taskMgr.items.Count(), s.count);
    }
    AddRows({L"/a"});
    boxAnswer = 2;
    EXPECT_FALSE(bll.RemoveItemAt(0));
    EXPECT_EQ(bll.taskMgr.items.Count(), 1);
}

TEST_F(CiBllMainTest, ARowCannotGoWhileAConversionTaskIsInThePool) {
    CiBllMain& bll = Bll();
    AddRows({L"/a"});
    // The probe stays in its worker until it is released. Its task name belongs to "/other" and
    // not to the row, so what blocks the removal is a conversion task in the pool, whichever file
    // it is for.
    auto held = std::make_shared<testing_support::ProbeTask>(true);
    bll.taskMgr.AddTask(MakeImgTaskName(L"/other"), held);
    ASSERT_TRUE(held->started.Wait());
    boxes.clear();
    EXPECT_FALSE(bll.RemoveItemAt(0));
    EXPECT_EQ(boxes.size(), 1u);  // the busy tip only
    EXPECT_EQ(bll.taskMgr.items.Count(), 1);
    // Let go before the pool is cleared, because the probe would otherwise go on holding its
    // worker.
    held->Release();
    bll.taskMgr.CancelAll(true);
}

TEST_F(CiBllMainTest, SwitchingAwayEmptiesTheListAfterAYesAndWritesTheSettings) {
    CiBllMain& bll = Bll();
    const fs::path ini = ToUtf8(GetImgCompressIniPath().str());
    bll.fileArgs.stored.pixelWidth = 321;
    boxes.clear();
    EXPECT_EQ(bll.ConfirmSwitch(L"PDF压缩"), 1);  // empty: no question, settings written
    EXPECT_TRUE(boxes.empty());
    // The file is searched as raw bytes, so the expected text is turned into UTF-16LE first; a
    // plain narrow search would not find it.
    EXPECT_NE(testing_support::FileBytes(ini).find(win32::EncodeUtf16Le(L"pixel_width=321")), std::string::npos);
    AddRows({L"/a", L"/b"});
    boxAnswer = 2;
    // Here a refusal does return 0, unlike in RemoveAll: the caller must learn that it may not
    // switch, and the rows stay.
    EXPECT_EQ(bll.ConfirmSwitch(L"PDF压缩"), 0);
    EXPECT_EQ(bll.taskMgr.items.Count(), 2);
    boxAnswer = 1;
    EXPECT_EQ(bll.ConfirmSwitch(L"PDF压缩"), 1);
    EXPECT_EQ(bll.taskMgr.items.Count(), 0);
    EXPECT_TRUE(bll.taskMgr.GetTaskNames().empty());
}

// It holds the user's folders: made for the user alone, as the other pages' settings files.
TEST_F(CiBllMainTest, TheSettingsFileIsMadeReadableByTheUserAlone) {
    // With this mask a file made with the usual 0666 would end up as 0644, so the expected 0600
    // must come from the code that makes the file. The mask belongs to the whole process and is
    // put back at once.
    const mode_t old = ::umask(022);
    Bll();
    ::umask(old);
    const fs::path ini = ToUtf8(GetImgCompressIniPath().str());
    ASSERT_TRUE(fs::exists(ini));
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CiBllMainTest, OpeningARowWithoutOutputShowsTheToastAndTheFolderButtonMakesTheSubFolder) {
    CiBllMain& bll = Bll();
    SOUI::SDlgToastOwn& toast = SOUI::SDlgToastOwn::Instance();
    ASSERT_NE(toast.Create(), nullptr);
    // Sent by hand so that the toast has been initialised before OpenItem tries to show it.
    toast.SendMessage(WM_INITDIALOG);
    AddRows({L"/never/converted.png"});
    EXPECT_TRUE(bll.OpenItem(0));
    // An index past the end is treated like a row without output: it returns true and opens
    // nothing.
    EXPECT_TRUE(bll.OpenItem(9));
    EXPECT_TRUE(toast.IsWindowVisible());
    EXPECT_TRUE(opened.empty());

    testing_support::TempDir out;
    bll.fileArgs.working.dir = SStringW(out.Wide(true));
    // With the setting on, the sub-folder is made and opened; with it off, the chosen folder
    // itself is opened. The setting lives in a singleton, so it is left off for the tests that
    // follow.
    GlobalSetting::Instance().doneCreatDir = true;
    bll.OpenOutputDir(Main()->GetHwnd(), L"");
    EXPECT_TRUE(fs::is_directory(out.path() / "PelloraRODiver"));
    GlobalSetting::Instance().doneCreatDir = false;
    bll.OpenOutputDir(Main()->GetHwnd(), L"");
    EXPECT_EQ(opened, (std::vector<std::wstring>{out.Wide(true) + L"PelloraRODiver/", out.Wide(true)}));
}

// Closing while images convert: the workers are cancelled, the mask goes up and the close
// waits; once the pool is idle the settings are saved, the cache cleaned and the list emptied.
TEST_F(CiBllMainTest, ClearCacheWithLiveWorkersWaitsThenSavesCleansAndEmpties) {
    image_testing::ScopedFakeConverters fakes;
    testing_support::Latch release;
    std::atomic<int> reading{0};
    // Each fake read adds to `reading` and then waits for the latch, which keeps both conversions
    // alive for as long as the test needs them.
    fakes.HoldEachRead(release, reading);
    CiBllMain& bll = Bll();
    testing_support::TempDir out;
    const SStringW cache = GetImgCompressCacheDir();
    fs::create_directories(ToUtf8(cache.str()));
    testing_support::WriteBytes(ToUtf8(cache.str()) + "/magick-leftover", "x");
    ImgConvertParam param;
    param.outputDir = SStringW(out.Wide());
    param.createSubFolder = false;
    AddRows({L"/in/a.png", L"/in/b.png"});
    // Two workers for two rows, so both conversions can sit in their read at the same time; with
    // one worker the wait for two reads would not end.
    bll.taskMgr.SetMaxWorkers(2);
    for (int i = 0; i < 2; ++i) bll.taskMgr.CreateConvertTask(bll.taskMgr.items.GetAt(i), param, Main()->GetHwnd());
    while (reading.load() < 2) std::this_thread::yield();

    // 0 means the close has to wait. The rows are kept until the pool is idle, because the workers
    // are still finishing.
    EXPECT_EQ(bll.ClearCache(), 0);
    EXPECT_TRUE(bll.HasState(CiBllMain::BLL_EXIT_PENDING));
    EXPECT_EQ(bll.taskMgr.items.Count(), 2);
    // The mask is checked after pumping because it goes up through the message queue.
    win32::PumpPending();
    EXPECT_EQ(Main()->GetMaskDepth(), 1);
    release.Set();
    // Ends a hang in the loop below, which otherwise has no limit of its own. The loop must pump,
    // since the workers report to this thread while they wind down.
    testing_support::LoopWatchdog watchdog;
    while (bll.taskMgr.GetLiveWorkers() > 0) win32::PumpPending();

    // Changed in the working copy only. Finding 123 both in the stored copy and in the file shows
    // that the second ClearCache takes over the working values before it writes.
    bll.fileArgs.working.pixelHeight = 123;
    EXPECT_EQ(bll.ClearCache(), 1);
    EXPECT_EQ(bll.taskMgr.items.Count(), 0);
    EXPECT_FALSE(fs::exists(ToUtf8(cache.str()) + "/magick-leftover"));
    EXPECT_EQ(bll.fileArgs.stored.pixelHeight, 123);
    const std::string ini = testing_support::FileBytes(ToUtf8(GetImgCompressIniPath().str()));
    EXPECT_NE(ini.find(win32::EncodeUtf16Le(L"pixel_height=123")), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out.path()));  // both conversions were cancelled
}

// Module 1 as the page will be: results and idle reports go to the back end; the tally is
// looked at just before each idle report.
class BackEndModule : public shell_testing::RecordingModule {
public:
    using RecordingModule::RecordingModule;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == 1227) {
            // The worker hands over ownership with the message. The back end only gets a plain
            // pointer, and the result is freed when this branch returns.
            std::unique_ptr<CImgTaskResult> result(reinterpret_cast<CImgTaskResult*>(wParam));
            CiBllMain::Instance().OnItemResult(result.get());
            return 1;
        }
        if (msg == 1956) {
            ExportResultTally& tally = CiBllMain::Instance().tally;
            {
                // The lock covers just the copy and is released before OnAllTasksDone, which can
                // open the report and run for as long as that box is up.
                std::lock_guard<std::mutex> lock(tally.mutex);
                tallies.push_back({tally.succeeded, tally.failed, tally.cancelled});
                failures = tally.failures;
            }
            CiBllMain::Instance().OnAllTasksDone();
            // Counted after the back end has returned, so a test that waits for this number finds
            // the run's end fully handled, report included.
            ++idleReports;
            return 0;
        }
        return RecordingModule::OnMessage(msg, wParam, lParam);
    }
    std::vector<std::vector<int>> tallies;
    FailureMap failures;
    int idleReports = 0;
};

// Usage events go to a stand-in of the account library's statistics.
class CiBllMainBatchTest : public CiBllMainTest {
protected:
    ~CiBllMainBatchTest() override {
        // Events still in the queue are sent while the fakes exist; after that the interfaces are
        // reset, as they point to members of this fixture.
        CStatisticsQueue::Instance().Drain();
        ResetStatisticsInterfacesForTesting();
    }
    std::vector<services_testing::SentEvent> SentEvents() {
        CStatisticsQueue::Instance().Drain();
        return statistics.Sent();
    }
    CiBllMainBatchTest() {
        SetStatisticsInterfacesForTesting(&config, &statistics);
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            // The pointer is kept for reading the tallies and is not deleted by the fixture. It is
            // null until the factory has run, so PumpUntilIdleReports needs Ready to have been
            // called.
            if (id == CModuleRegistry::kImageCompress) return module = new BackEndModule(id, main, part);
            return new shell_testing::RecordingModule(id, main, part);
        });
    }
    CiBllMain& Ready() {
        CiBllMain& bll = Bll();
        // Switching is done once for a test; a second call just returns the back end. The pump
        // delivers what the switch left in the queue before the test starts counting.
        if (Registry().currentId != CModuleRegistry::kImageCompress) {
            EXPECT_TRUE(Registry().SwitchTo(CModuleRegistry::kImageCompress));
            win32::PumpPending();
        }
        return bll;
    }
    void AddFiles(const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            CiImageItem item;
            // A return of 0 means the file was accepted and `item` filled in. The assertion leaves
            // only this helper, so callers that depend on the rows need ASSERT_NO_FATAL_FAILURE
            // around it.
            ASSERT_EQ(Bll().taskMgr.AnalyzeFile(SStringW(FromUtf8(file.string())), Main()->GetHwnd(), item), 0) << file;
            Bll().taskMgr.items.Put(item);
        }
    }
    // Two rows in `dir`, JPEG at 8000 bytes into "out/": a smooth picture that gets there and
    // a noisy one that stays above.
    void ListRowsAimedAtATargetSize(const testing_support::TempDir& dir) {
        const fs::path smooth = dir.path() / "smooth.png";
        const fs::path noise = dir.path() / "noise.png";
        ASSERT_TRUE(testing_support::MakeImage({"-size", "320x240", "gradient:red-blue"}, smooth));
        ASSERT_TRUE(testing_support::MakeImageWithPillow(
            "Image.merge('RGB', [Image.effect_noise((800, 600), 90)] * 3).save(out)", noise));
        AddFiles({smooth, noise});
        CiImgSettings& working = Bll().fileArgs.working;
        // Type 1 writes to `dir`; with type 0 the output goes beside the source. Mode 3 works
        // towards `fileSize` bytes.
        working.outputType = 1;
        working.dir = SStringW(dir.Wide() + L"/out/");
        working.mode = 3;
        working.fileSize = 8000;
        ParseOutputFormat(working, L"jpg");
    }
    // A row of "a.png" in `dir`, a file the fake converters take.
    static CiImageItem FakeSourceRow(const testing_support::TempDir& dir) {
        // One byte of text is no picture, so the row is built by hand instead of through
        // AnalyzeFile, and it can only be converted while the fake converters are in place.
        dir.WriteFile("a.png", "a");
        CiImageItem item;
        item.path = SStringW(dir.Wide() + L"/a.png");
        return item;
    }
    void PumpUntilIdleReports(int n) {
        // GetMessageW blocks until a message arrives, so a run that stops reporting would hang
        // here without the watchdog. `n` is the total since the module was made and not the number
        // of further reports.
        testing_support::LoopWatchdog watchdog;
        MSG msg{};
        while (module->idleReports < n && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        win32::PumpPending();
    }

    BackEndModule* module = nullptr;
    services_testing::FakeServerConfig config;
    services_testing::FakeAccountStatistics statistics;
};

TEST_F(CiBllMainBatchTest, ABatchWithTwoFailuresEndsWithThePartlyReportAndOpensTheFirstOutput) {
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    using testing_support::MakeImage;
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir.path() / ("good" + std::to_string(i) + ".png"));
        ASSERT_TRUE(MakeImage({"-size", "160x120", "plasma:"}, files.back()));
    }
    const fs::path whole = dir.path() / "whole.jpg";
    ASSERT_TRUE(MakeImage({"-size", "400x300", "plasma:"}, whole));
    files.push_back(dir.path() / "cut.jpg");
    // Half of the JPEG keeps its header, so the file is still accepted for the list and fails only
    // when its pixels are decoded.
    testing_support::WriteTruncated(whole, files.back(), fs::file_size(whole) / 2);
    files.push_back(dir.path() / "huge.png");
    // 14000 is below the 50000 limit for one side, so the picture can be listed; its size is
    // refused later, by the conversion.
    ASSERT_TRUE(testing_support::MakeImageWithPillow("Image.new('1', (14000, 14000)).save(out)", files.back()));
    AddFiles(files);
    bll.fileArgs.working.outputType = 1;
    bll.fileArgs.working.dir = SStringW(dir.Wide() + L"/out/");
    // Mode 2 resizes to the given width and height, which is why the outputs are expected to
    // measure exactly 32 by 24.
    bll.fileArgs.working.mode = 2;
    bll.fileArgs.working.pixelWidth = 32;
    bll.fileArgs.working.pixelHeight = 24;
    ParseOutputFormat(bll.fileArgs.working, L"png");
    boxAnswer = 1;  // the folder prompts and the report's "前往导出文件夹"
    boxes.clear();

    bll.OnStart();
    EXPECT_TRUE(bll.HasState(CiBllMain::BLL_CONVERTING | CiBllMain::BLL_BATCH));
    EXPECT_EQ(page.calls.front(), L"caption 取消压缩");
    PumpUntilIdleReports(1);

    // Succeeded, failed and cancelled, in the order the module stores them. With both successes
    // and failures the summary is Partly.
    EXPECT_EQ(module->tallies.back(), (std::vector<int>{4, 2, 0}));
    // The report lists each failed file under the reason its row shows.
    const std::wstring damaged = L"图片解析异常，文件可能已损坏";
    const std::wstring tooLarge = L"图片尺寸过大，无法处理";
    EXPECT_EQ(module->failures, (FailureMap{{damaged, {FromUtf8(files[4].string())}},
                                             {tooLarge, {FromUtf8(files[5].string())}}}));
    EXPECT_EQ(bll.lastSummary, ExportSummaryKind::Partly);
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_CONVERTING));
    EXPECT_EQ(page.Last(3), (std::vector<std::wstring>{L"caption 批量压缩", L"unlock", L"run end"}));
    // Four rows succeeded, yet the folder is opened once for the whole run.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir.Wide() + L"/out/");
    for (int i = 0; i < 6; ++i) {
        const CiImageItem row = bll.taskMgr.items.GetAt(i);
        SCOPED_TRACE(testing::PrintToString(row.path.str()));
        const bool good = i < 4;
        // The row's result is 1 for a success and 0 for a failure; -1 as run state means that the
        // row is no longer ready or queued.
        EXPECT_EQ(row.result, good ? 1 : 0);
        EXPECT_EQ(row.runState, -1);
        EXPECT_EQ(row.errorCode, good ? 0 : 3);
        EXPECT_EQ(row.errorText, good ? L"" : i == 4 ? damaged : tooLarge);
        if (!good) { EXPECT_EQ(ImgRowLookFor(row).statusTip, L"错误代码：3\r\n错误信息：" + row.errorText); }
        if (good) {
            EXPECT_EQ(testing_support::Identify(ToUtf8(row.outputPath), "%w %h"), "32 24");
        } else {
            // A failed row still carries the path it was meant to write, so the check is that no
            // partial file was left there.
            EXPECT_FALSE(fs::exists(ToUtf8(row.outputPath)));
        }
    }

    // One usage event per file; a failure's cause is its state and the engine's reason.
    const auto events = SentEvents();
    ASSERT_EQ(events.size(), 6u);
    int failedEvents = 0;
    for (const auto& event : events) {
        EXPECT_NE(event.json.find(L"\"function_module\":\"Image_compression\""), std::wstring::npos) << event.json;
        EXPECT_NE(event.json.find(L"\"export_format\":\"png\""), std::wstring::npos) << event.json;
        EXPECT_NE(event.json.find(L"\"material_phonology\":\""), std::wstring::npos) << event.json;
        // A success has an empty cause, so the state number followed by a space is found in the
        // failures only.
        if (event.json.find(L"\"cause\":\"3 ") != std::wstring::npos) ++failedEvents;
    }
    EXPECT_EQ(failedEvents, 2);

    // A second run: stale failures are cleared when rows are queued again.
    bll.fileArgs.working.mode = 0;
    bll.OnStart();
    // Read before any message is pumped. Results arrive through the queue, so the new run cannot
    // have written this row yet and the 0 must come from queueing it.
    EXPECT_EQ(bll.taskMgr.items.GetAt(5).errorCode, 0);
    PumpUntilIdleReports(2);
    // The same numbers again and not {8, 4, 0}: the tally starts afresh with each run.
    EXPECT_EQ(module->tallies.back(), (std::vector<int>{4, 2, 0}));
}

// A target-size row whose smallest result is still above the target says so instead of showing
// a plain success; one that reaches it shows the success as before.
TEST_F(CiBllMainBatchTest, ATargetSizeRowAboveItsTargetSaysSoInItsState) {
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(ListRowsAimedAtATargetSize(dir));
    boxAnswer = 1;
    boxes.clear();

    bll.OnStart();
    PumpUntilIdleReports(1);
    const struct {
        int row;
        bool above;
        std::wstring text;
        std::wstring textClass;
    } kCases[] = {
        {0, false, L"100 %", L"ft-wryh-13--ct-08AF62"},
        {1, true, TrText(L"超出目标大小"), L"ft-wryh-13--ct-F73838"},
    };
    for (const auto& c : kCases) {
        const CiImageItem item = bll.taskMgr.items.GetAt(c.row);
        SCOPED_TRACE(testing::PrintToString(item.path.str()));
        // Missing the target is no failure. Both rows succeed and can be opened, and only the text
        // and its class tell them apart.
        EXPECT_EQ(item.result, CiImageItem::kSucceeded);
        // Ties the expected look to the real output size, so the case fails if the encoder ever
        // brings the noisy picture down to 8000 bytes or the smooth one above it.
        EXPECT_EQ(item.outputSize > 8000, c.above) << item.outputSize;
        const ConvertRowLook look = ImgRowLookFor(item);
        EXPECT_EQ(look.statusText, c.text);
        EXPECT_EQ(look.textClass, c.textClass);
        EXPECT_TRUE(look.openEnabled);
    }
}

// The report opens over a page that shows the run's end: the caption and the panel back, the
// rows and the total drawn; the success box counts the rows still above their target size.
TEST_F(CiBllMainBatchTest, TheReportOpensOverTheRunsEndAndCountsRowsAboveTheirTarget) {
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(ListRowsAimedAtATargetSize(dir));
    std::vector<std::wstring> callsAtReport;
    std::wstring note;
    bool noteShown = false;
    // This hook takes the place of the fixture's scripted answers, so it has to record the layout
    // itself. It runs at the moment the box opens, which is the only point where the order of page
    // calls and report can be seen.
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* box, const SOUI::SStringW& layout) {
        boxes.push_back(layout.str());
        callsAtReport = page.Last(3);
        if (SOUI::SWindow* line = box->FindChildByName(L"text_tipText1"); line != nullptr) {
            note = line->GetWindowText().str();
            noteShown = line->IsVisible(TRUE) != FALSE;
        }
        // 2 declines the offer to open the output folder.
        return std::optional<INT_PTR>(2);
    });
    boxes.clear();

    // The counter is compared with its value before the run, because the test is about one trim
    // for this run and not about a total.
    const int trims = bll.batch.heapTrims;
    bll.OnStart();
    // Nothing has been pumped since the start, so these two calls are all the page can have
    // received, and the run's end is still to come.
    EXPECT_EQ(page.calls, (std::vector<std::wstring>{L"caption 取消压缩", L"lock"}));
    PumpUntilIdleReports(1);
    EXPECT_EQ(bll.batch.heapTrims, trims + 1);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"LAYOUT:XML_TIPBOXH"}));
    EXPECT_EQ(callsAtReport, (std::vector<std::wstring>{L"caption 批量压缩", L"unlock", L"run end"}));
    // One, because only the noisy row stays above 8000 bytes; the smooth one reaches the target
    // and is not counted.
    EXPECT_EQ(note, L"1个文件超出目标大小");
    EXPECT_TRUE(noteShown);
}

// A row started by its own button runs as a batch does: the button offers to cancel it and the
// panel is locked until the pool is idle.
TEST_F(CiBllMainBatchTest, ARowStartedByItsOwnButtonRunsAsABatchDoes) {
    image_testing::ScopedFakeConverters fakes;
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    CiImageItem item = FakeSourceRow(dir);
    bll.taskMgr.items.Put(item);
    bll.fileArgs.working.outputType = 0;
    boxAnswer = 2;

    // The last argument is the row's present run state. The return value is the state it has
    // afterwards, here queued.
    ASSERT_EQ(bll.StartItem(0, item.path, CiImageItem::kReady), CiImageItem::kQueued);
    EXPECT_EQ(page.Last(2),
              (std::vector<std::wstring>{L"caption 取消压缩", L"lock"}));
    EXPECT_TRUE(bll.HasState(CiBllMain::BLL_CONVERTING));
    PumpUntilIdleReports(1);
    EXPECT_EQ(page.Last(3),
              (std::vector<std::wstring>{L"caption 批量压缩", L"unlock", L"run end"}));
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_CONVERTING));
}

// Each result sends one usage event: the working format and the row's extension lower-cased,
// "result" from the state alone (a cancel plays no part) and the cause "%d %s" of state and text.
TEST_F(CiBllMainBatchTest, EachResultSendsOneUsageEventFromTheRowAndTheWorkingFormat) {
    // Results are fed straight to OnItemResult, so no module, pool or converter takes part and
    // Ready is not needed.
    CiBllMain& bll = Bll();
    const struct {
        const char* what;
        const wchar_t* path;
        const wchar_t* extension;  // null: no such row
        int state, cancelled;
        const wchar_t* text;
        const wchar_t* extData;
    } kCases[] = {
        {"converted", L"/in/a.PNG", L"PNG", 2, 0, L"",
         L"\"cause\":\"\",\"export_format\":\"png\",\"function_module\":\"Image_compression\","
         L"\"material_phonology\":\"png\",\"result\":\"1\""},
        {"failed", L"/in/b.Jpeg", L"Jpeg", 3, 0, L"improper image header",
         L"\"cause\":\"3 improper image header\",\"export_format\":\"png\",\"function_module\":"
         L"\"Image_compression\",\"material_phonology\":\"jpeg\",\"result\":\"0\""},
        {"cancelled before it ran", L"/in/c.bmp", L"bmp", 3, 1, L"",
         L"\"cause\":\"3 \",\"export_format\":\"png\",\"function_module\":\"Image_compression\","
         L"\"material_phonology\":\"bmp\",\"result\":\"0\""},
        {"cancelled after it converted", L"/in/d.gif", L"GIF", 2, 1, L"",
         L"\"cause\":\"\",\"export_format\":\"png\",\"function_module\":\"Image_compression\","
         L"\"material_phonology\":\"gif\",\"result\":\"1\""},
        {"row gone", L"/in/gone.png", nullptr, 3, 0, L"bad \"%s\"",
         L"\"cause\":\"3 bad \\\"%s\\\"\",\"export_format\":\"png\",\"function_module\":"
         L"\"Image_compression\",\"material_phonology\":\"\",\"result\":\"0\""},
    };
    for (const auto& c : kCases) {
        // The row for "/in/gone.png" is left out on purpose, so its result meets a list without
        // that key, and the event must still go out with an empty source extension.
        if (c.extension == nullptr) continue;
        CiImageItem item;
        item.path = c.path;
        item.extension = c.extension;
        bll.taskMgr.items.Put(item);
    }
    // Given in capitals to show that the event carries the format in lower case.
    ParseOutputFormat(bll.fileArgs.working, L"PNG");
    size_t sent = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CImgTaskResult result;
        result.inputPath = c.path;
        result.state = c.state;
        result.cancelled = c.cancelled;
        result.errorText = c.text;
        bll.OnItemResult(&result);
        const auto events = SentEvents();
        // Sent() returns everything since the test began, so the total must grow by exactly one
        // with each result, including the one without a row.
        ASSERT_EQ(events.size(), ++sent);
        const std::wstring& json = events.back().json;
        // In the last case the quotes arrive escaped and "%s" unchanged, so the error text is
        // inserted as data and not read as a format string.
        EXPECT_NE(json.find(c.extData), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"button\":\"<开始转换>按钮\""), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"window\":\"MainWnd\""), std::wstring::npos) << json;
    }
    // The rows themselves: a cancel returns the row to ready whatever its state.
    EXPECT_EQ(bll.taskMgr.items.GetByKey(L"/in/d.gif").result, CiImageItem::kNoOutcome);
    EXPECT_EQ(bll.taskMgr.items.GetByKey(L"/in/b.Jpeg").errorText, L"improper image header");
    // Still the four rows put in above: the result for the missing row did not add one.
    EXPECT_EQ(bll.taskMgr.items.Count(), 4);
}

TEST_F(CiBllMainBatchTest, CancellingABatchReturnsEveryRowToReadyAndTakesTheMaskDown) {
    image_testing::ScopedFakeConverters fakes;
    testing_support::Latch release;
    std::atomic<int> reading{0};
    fakes.HoldEachRead(release, reading);
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    for (const wchar_t* name : {L"/a.png", L"/b.png", L"/c.png"}) {
        CiImageItem item;
        item.path = SStringW(dir.Wide() + name);
        bll.taskMgr.items.Put(item);
    }
    // One worker makes the split certain: one row is held in its read and the other two are still
    // queued when the cancel comes.
    bll.taskMgr.SetMaxWorkers(1);
    bll.fileArgs.working.outputType = 0;
    bll.OnStart();
    while (reading.load() < 1) std::this_thread::yield();
    bll.OnStart();  // the second click cancels: the two queued rows report at once, nested
    // The held row is missing from this count. It reports after the latch is released, which
    // brings the total to 3.
    EXPECT_EQ(bll.tally.cancelled, 2);
    // While the run stops, the total counts every row of it and none as done, though the
    // stopping task already says 100.
    std::vector<CiImageItem> rows;
    // Copies of the rows, taken before the release so that they show the state in the middle of
    // the stop.
    for (int i = 0; i < 3; ++i) rows.push_back(bll.taskMgr.items.GetAt(i));
    const BatchProgress stopping = ImgBatchProgress(rows);
    EXPECT_EQ(BatchProgressText(stopping), L"0% 0/3");
    release.Set();
    PumpUntilIdleReports(1);

    EXPECT_EQ(module->tallies.back(), (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(module->failures[L"用户取消"].size(), 3u);
    // A run with cancelled rows only ends without a summary, unlike the runs above that had
    // successes or failures.
    EXPECT_EQ(bll.lastSummary, ExportSummaryKind::None);
    EXPECT_EQ(Main()->GetMaskDepth(), 0);
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_CONVERTING));
    EXPECT_EQ(page.Last(3),
              (std::vector<std::wstring>{L"caption 批量压缩", L"unlock", L"run end"}));
    for (int i = 0; i < 3; ++i) {
        const CiImageItem row = bll.taskMgr.items.GetAt(i);
        // Run state 1 and result -2 are the values of a row that has not been started, so the rows
        // can go straight into the next run.
        EXPECT_EQ(row.runState, 1);
        EXPECT_EQ(row.result, -2);
        EXPECT_EQ(row.progress->load(), 0);
        EXPECT_FALSE(row.stopping);
    }
    // The source files were never written, so this folder, which would also take the outputs, must
    // be completely empty.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A batch cancelled before anything was written leaves no empty output sub-folder that it made,
// in the chosen folder or beside the sources; one that was there before stays.
TEST_F(CiBllMainBatchTest, ACancelledBatchLeavesNoEmptySubFolderItMade) {
    const struct {
        const char* what;
        int outputType;
        bool existed;
    } kCases[] = {
        {"in the chosen folder", 1, false},
        {"beside the sources", 0, false},
        {"there before", 1, true},
    };
    CiBllMain& bll = Ready();
    bll.taskMgr.SetMaxWorkers(1);
    // With this setting on, a run writes into a "PelloraRODiver" sub-folder instead of the folder
    // itself, which is the case being tested.
    GlobalSetting::Instance().doneCreatDir = true;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        image_testing::ScopedFakeConverters fakes;
        testing_support::Latch release;
        std::atomic<int> reading{0};
        fakes.HoldEachRead(release, reading);
        testing_support::TempDir dir;
        bll.taskMgr.items.Put(FakeSourceRow(dir));
        // Type 1 puts the sub-folder under the chosen "out" folder, type 0 directly beside a.png.
        const fs::path sub = c.outputType == 1 ? dir.path() / "out" / "PelloraRODiver" : dir.path() / "PelloraRODiver";
        if (c.existed) fs::create_directories(sub);
        bll.fileArgs.working.outputType = c.outputType;
        bll.fileArgs.working.dir = SStringW(dir.Wide() + L"/out/");
        // The module keeps counting over all three cases, so each case waits for one report more
        // than there were at its start.
        const int reports = module->idleReports;
        bll.OnStart();
        while (reading.load() < 1) std::this_thread::yield();
        // A conversion that is already reading shows that the run has got past making its folder,
        // so there is something to clean up when the cancel comes.
        EXPECT_TRUE(fs::is_directory(sub)) << "the run writes into it";
        bll.OnStart();  // cancels
        release.Set();
        PumpUntilIdleReports(reports + 1);
        EXPECT_EQ(fs::exists(sub), c.existed);
        // The source lies in this case's temporary folder, so the row must not be carried over
        // into the next case.
        bll.taskMgr.items.RemoveAllItems();
    }
    GlobalSetting::Instance().doneCreatDir = false;
}

// A row that failed once and is started again forgets its old error, so a success afterwards
// is the output the report's "前往导出文件夹" opens.
TEST_F(CiBllMainBatchTest, ARestartedRowForgetsItsOldErrorAndItsOutputIsOpened) {
    image_testing::ScopedFakeConverters fakes;
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    CiImageItem item = FakeSourceRow(dir);
    // Set up as a row that an earlier run left behind, with its outcome, code and text all in
    // place.
    item.result = CiImageItem::kFailed;
    item.errorCode = 3;
    item.errorText = L"improper image header";
    bll.taskMgr.items.Put(item);
    bll.fileArgs.working.outputType = 0;

    boxAnswer = 1;  // the report's "open"
    opened.clear();
    ASSERT_EQ(bll.StartItem(0, item.path, CiImageItem::kReady), CiImageItem::kQueued);
    CiImageItem row = bll.taskMgr.items.GetAt(0);
    // Checked before pumping, so it is the start that clears the error and not the later success.
    EXPECT_EQ(row.errorCode, 0);
    EXPECT_TRUE(row.errorText.empty());
    PumpUntilIdleReports(1);
    row = bll.taskMgr.items.GetAt(0);
    EXPECT_EQ(row.result, CiImageItem::kSucceeded);
    ASSERT_FALSE(row.outputPath.empty());
    EXPECT_TRUE(fs::exists(ToUtf8(row.outputPath)));
    EXPECT_EQ(bll.lastSummary, ExportSummaryKind::Succeeded);
    ASSERT_EQ(opened.size(), 1u);
    // Compares the folders themselves and not their spelling, as the opened path may end in a
    // slash that parent_path() drops.
    EXPECT_TRUE(fs::equivalent(ToUtf8(opened[0]), fs::path(ToUtf8(row.outputPath)).parent_path()));
}

TEST_F(CiBllMainBatchTest, StartChecksRefuseAZeroTargetAndAFileWhereTheFolderShouldBe) {
    CiBllMain& bll = Ready();
    testing_support::TempDir dir;
    // A plain file with the name of the output folder, so that the folder can be neither used nor
    // created.
    const auto blocker = dir.WriteFile("out", "x");
    const SStringW source(dir.Wide() + L"/a.png");
    CiImageItem item;
    item.path = source;
    bll.taskMgr.items.Put(item);
    bll.fileArgs.working.mode = 3;
    bll.fileArgs.working.fileSize = 0;
    boxes.clear();
    bll.OnStart();
    // One box says what is wrong, and the start ends before the run's state is set or a task is
    // queued.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_CONVERTING));
    // The zero target has to go first; otherwise that check would refuse the start again and the
    // folder would not be reached.
    bll.fileArgs.working.mode = 0;
    bll.fileArgs.working.outputType = 1;
    bll.fileArgs.working.dir = SStringW(blocker.wstring() + L"/");
    boxAnswer = 2;  // the folder prompts: no other folder
    // The refused row keeps the state it was called with: 1 goes in and 1 comes back, whereas an
    // accepted start below returns 0.
    EXPECT_EQ(bll.StartItem(0, source, 1), 1);
    boxAnswer = 1;
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_CONVERTING));
    EXPECT_TRUE(bll.taskMgr.GetTaskNames().empty());
    // The blocking file keeps its content: the attempt to make the folder neither replaced nor
    // emptied it.
    EXPECT_EQ(testing_support::FileBytes(blocker), "x");
    // A stale custom folder does not block a start beside the sources.
    bll.fileArgs.working.outputType = 0;
    image_testing::ScopedFakeConverters fakes;
    EXPECT_EQ(bll.StartItem(0, source, 1), 0);
    EXPECT_TRUE(bll.HasState(CiBllMain::BLL_CONVERTING));
    // A single row sets the converting flag alone; OnStart sets the batch flag as well.
    EXPECT_FALSE(bll.HasState(CiBllMain::BLL_BATCH));
    // Waits for the conversion to end while the fake converters are still installed, as they go
    // out of scope with this test.
    PumpUntilIdleReports(1);
}

}  // namespace
