#include "CVVideoCompressPart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CStatisticsQueue.h"
#include "FakeStatistics.h"
#include "PageFixture.h"
#include "ListText.h"
#include "MessagePump.h"
#include "PageHelpers.h"
#include "SComboBoxEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SDlgToastOwn.h"
#include "SDlgVideoCompressSetting.h"
#include "ScriptedFileDialog.h"
#include "Shell.h"
#include "SItemPanel.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "SSliderBar.h"
#include "SWindow.h"
#include "TaskbarList.h"
#include "TempDir.h"
#include "TextConvert.h"
#include "UsageStatistics.h"
#include "VideoTestSupport.h"

namespace {

using ItemPtr = std::shared_ptr<CPInfoItem>;

// The real video page on the off-screen main window; the other modules record. Boxes are
// answered by the fixture (boxAnswer) and listed in `boxes`.
class CVVideoCompressPartTest : public shell_testing::PageFixture<CVVideoCompressPart> {
protected:
    // A listed row with the media facts given, without probing a file.
    ItemPtr AddRow(const std::wstring& path, int64_t videoKbps = 2000, double duration = 10.0) {
        ItemPtr made;
        Page().GetAdapter()->rows.AddMade(path, [&](const std::wstring& source, std::wstring&) {
            made = std::make_shared<CPInfoItem>(source);
            made->videoKbps = videoKbps;
            made->audioKbps = 128;
            made->duration = duration;
            made->width = 1920;
            made->height = 1080;
            made->infoLoaded = true;
            CVVideoCompressPart::InitNewRow(*made, 1, Page().GetController().settings.compresspercent);
            return made;
        });
        return made;
    }
    // A finished row as the worker reports it.
    static ItemPtr Finished(const std::wstring& path, int runResult, int code = 0, const std::wstring& reason = L"",
                            const std::wstring& output = L"") {
        auto item = std::make_shared<CPInfoItem>(path);
        item->runResult = runResult;
        item->errorCode = code;
        item->errorText = reason;
        item->outputPath = output;
        return item;
    }
    // An idle row and one whose mission runs, listed and shown.
    std::pair<ItemPtr, ItemPtr> IdleAndRunningRows() {
        const ItemPtr idle = AddRow(L"/in/idle.mp4");
        const ItemPtr running = AddRow(L"/in/running.mp4");
        running->state = VideoRowWorking;
        Page().UpdateListUi();
        return {idle, running};
    }
    // Where a row stands in a run, as the worker leaves it.
    static void SetRun(const ItemPtr& item, int state, int result, int progress) {
        item->state = state;
        item->result = result;
        item->progress = progress;
    }
    // The files under the source's folder other than the source: what a stopped run left.
    static std::vector<std::string> FilesLeftBeside(const std::filesystem::path& source) {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source.parent_path())) {
            if (entry.is_regular_file() && entry.path() != source) left.push_back(entry.path().string());
        }
        return left;
    }
    std::wstring Attribute(SOUI::SWindow* w, const wchar_t* name) {
        SOUI::SStringW value;
        if (w != nullptr) w->GetAttribute(name, &value);
        return value.str();
    }
    std::wstring HeaderText() {
        const SOUI::SHDITEM* first = Page().FindChildCtrlHeader(L"lv_video_header")->GetItem(0);
        return first != nullptr ? first->strText.str() : L"<none>";
    }
    int TakePosted(UINT msg, std::vector<MSG>* taken = nullptr) {
        int n = 0;
        MSG m{};
        while (PeekMessageW(&m, Main()->GetHwnd(), msg, msg, PM_REMOVE)) {
            ++n;
            if (taken != nullptr) taken->push_back(m);
        }
        return n;
    }
};

// A folder with two clips, a text file, "bad.mp4" (text) and a path given twice: the clips are
// listed, the rest reported under their reasons; each accepted file posts 1336 and the end 1335
// with the page's module id.
TEST_F(CVVideoCompressPartTest, LoadingAFolderListsTheClipsAndReportsTheRest) {
    testing_support::TempDir dir;
    const std::filesystem::path a = video_test::CopyClip("h264-30.mp4", dir.path() / "a.mp4");
    const std::filesystem::path b = video_test::CopyClip("subs.mkv", dir.path() / "b 片段.mkv");
    video_test::CopyClip("bad.mp4", dir.path() / "bad.mp4");
    std::ofstream(dir.path() / "notes.txt") << "text";
    CVVideoCompressPart& part = Page();
    TakePosted(SDlgMain::kMsgFileLoaded);
    const std::wstring wa = FromUtf8(a.string());
    const std::wstring wb = FromUtf8(b.string());
    const std::wstring bad = FromUtf8((dir.path() / "bad.mp4").string());
    const std::wstring text = FromUtf8((dir.path() / "notes.txt").string());
    part.LoadFiles({wa, bad, text, wb, wa});
    EXPECT_EQ(part.GetAdapter()->getCount(), 2);
    EXPECT_EQ(part.failures[L"不支持该文件格式"], (std::vector<std::wstring>{bad, text}));
    EXPECT_EQ(part.failures[L"已存在重复文件"], std::vector<std::wstring>{wa});
    EXPECT_EQ(TakePosted(SDlgMain::kMsgFileLoaded), 2);
    std::vector<MSG> done;
    ASSERT_EQ(TakePosted(SDlgMain::kMsgLoadFilesDone, &done), 1);
    EXPECT_EQ(done[0].wParam, reinterpret_cast<WPARAM>(&part.failures));
    EXPECT_EQ(done[0].lParam, CVVideoCompressPart::kModuleId);
    const auto rows = part.GetAdapter()->rows.Snapshot();
    EXPECT_EQ(rows[0]->path, wa);
    EXPECT_EQ(rows[1]->resolutionText, L"320×240");
    EXPECT_GT(rows[1]->targetVideoBitRate, 0);

    // Nothing loadable: the end says the list is still empty.
    part.GetAdapter()->RemoveAll();
    part.LoadFiles({bad});
    done.clear();
    ASSERT_EQ(TakePosted(SDlgMain::kMsgLoadFilesDone, &done), 1);
    EXPECT_EQ(done[0].lParam, -1);
}

TEST_F(CVVideoCompressPartTest, NewRowsTakeTheirShareOfTheSourceRateAndAtMost128KbitAudio) {
    const struct {
        int64_t videoKbps;
        double audioKbps;
        int64_t wantVideo;
        int32_t wantAudio;
    } kCases[] = {{2500, 192, 1500000, 128000}, {999, 96.5, 599000, 96500}, {0, 128, 0, 128000}, {1, 0, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.videoKbps);
        CPInfoItem item(L"/in/a.mp4");
        item.videoKbps = c.videoKbps;
        item.audioKbps = c.audioKbps;
        CVVideoCompressPart::InitNewRow(item, 2, 60);
        EXPECT_EQ(item.targetVideoBitRate, c.wantVideo);
        EXPECT_EQ(item.targetAudioBitRate, c.wantAudio);
        EXPECT_EQ(item.mode, 2);
        EXPECT_EQ(item.percent, 60);
    }
}

// The slider stands at the stored percentage, with its label, also while the list is empty (in
// the disabled look); its release gives idle and finished rows the new share, while queued or
// running rows keep theirs.
TEST_F(CVVideoCompressPartTest, TheSliderLabelFollowsItAndItsReleaseRetunesOnlyRowsNotRunning) {
    EXPECT_EQ(CVVideoCompressPart::SliderLabelX(0), 0);
    EXPECT_EQ(CVVideoCompressPart::SliderLabelX(90), 226);
    CVVideoCompressPart& part = Page();
    auto* slider = dynamic_cast<SOUI::SSliderBar*>(Find(L"video_slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(part.GetController().settings.compresspercent, 60);  // the default
    EXPECT_EQ(slider->GetValue(), 50);
    EXPECT_TRUE(Find(L"video_slider_tooltip_img")->IsVisible());
    EXPECT_EQ(Text(L"video_slider_tooltip_text"), L"60%");
    EXPECT_EQ(Attribute(Find(L"video_slider_tooltip_img"), L"pos"), L"125,0");
    EXPECT_EQ(Attribute(slider, L"bkgndSkin"), L"img_CompressSet_disable");

    part.GetController().settings.compresspercent = 60;
    const ItemPtr idle = AddRow(L"/in/idle.mp4", 3000);
    const ItemPtr running = AddRow(L"/in/running.mp4", 3000);
    const ItemPtr finished = AddRow(L"/in/finished.mp4", 3000);
    running->state = VideoRowWorking;
    finished->state = VideoRowFinished;
    part.UpdateListUi();
    EXPECT_EQ(slider->GetValue(), 50);
    EXPECT_EQ(Text(L"video_slider_tooltip_text"), L"60%");
    EXPECT_EQ(Attribute(Find(L"video_slider_tooltip_img"), L"pos"), L"125,0");
    EXPECT_EQ(Attribute(slider, L"bkgndSkin"), L"img_compressset");

    slider->SetValue(90);
    SOUI::EventSliderPos moved(slider);
    moved.nPos = 90;
    slider->FireEvent(moved);
    EXPECT_EQ(Text(L"video_slider_tooltip_text"), L"100%");
    EXPECT_EQ(Attribute(Find(L"video_slider_tooltip_img"), L"pos"), L"226,0");
    EXPECT_EQ(part.GetController().settings.compresspercent, 60);  // dragging stores nothing
    SOUI::EventLButtonUp released(slider);
    slider->FireEvent(released);
    EXPECT_EQ(part.GetController().settings.compresspercent, 100);
    EXPECT_EQ(idle->percent, 100);
    EXPECT_EQ(idle->targetVideoBitRate, 3000000);
    EXPECT_EQ(finished->targetVideoBitRate, 3000000);
    EXPECT_EQ(running->percent, 60);
    EXPECT_EQ(running->targetVideoBitRate, 1800000);
    running->state = VideoRowIdle;  // let the list go
    part.GetAdapter()->RemoveAll();
    part.UpdateListUi();
    EXPECT_EQ(slider->GetValue(), 90);  // the stored percentage stays in view
    EXPECT_TRUE(Find(L"video_slider_tooltip_img")->IsVisible());
    EXPECT_EQ(Text(L"video_slider_tooltip_text"), L"100%");
    EXPECT_EQ(Attribute(slider, L"bkgndSkin"), L"img_CompressSet_disable");
}

// Each radio stores its choice; the mode goes to the rows that are not running.
TEST_F(CVVideoCompressPartTest, TheRadiosStoreModeAndFormat) {
    CVVideoCompressPart& part = Page();
    const auto [idle, running] = IdleAndRunningRows();
    const struct {
        const wchar_t* radio;
        int level;
    } kModes[] = {{L"rdoVideoQuick", 0}, {L"rdoVideoQuality", 2}, {L"rdoVideoBlance", 1}};
    for (const auto& c : kModes) {
        SOUI::EventCmd click(Find(c.radio));
        Find(c.radio)->FireEvent(click);
        EXPECT_EQ(part.GetController().settings.compresslevel, c.level) << c.radio;
        EXPECT_EQ(idle->mode, c.level) << c.radio;
    }
    EXPECT_EQ(running->mode, 1);
    SOUI::EventCmd mp4(Find(L"rdoMP4"));
    Find(L"rdoMP4")->FireEvent(mp4);
    EXPECT_EQ(part.GetController().settings.OutputFormat, 0);
    SOUI::EventCmd source(Find(L"rdoSourceFormat"));
    Find(L"rdoSourceFormat")->FireEvent(source);
    EXPECT_EQ(part.GetController().settings.OutputFormat, 2);
    running->state = VideoRowIdle;
}

// Leaving the module asks before it empties the list; while a batch or a row runs it refuses.
TEST_F(CVVideoCompressPartTest, SwitchingAwayAsksEmptiesTheListAndRefusesWhileBusy) {
    CVVideoCompressPart& part = Page();
    boxes.clear();
    EXPECT_TRUE(part.ConfirmSwitch(L"图片压缩"));  // an empty list asks nothing
    EXPECT_TRUE(boxes.empty());
    AddRow(L"/in/a.mp4");
    boxAnswer = 2;
    EXPECT_FALSE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 1);
    boxAnswer = 1;
    EXPECT_TRUE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 0);

    const struct {
        bool batch;
        int workers;
        bool allowWorkers;
        bool pass;
    } kIdle[] = {{false, 0, false, true}, {false, 1, true, true}, {false, 1, false, false}, {true, 0, true, false}};
    for (const auto& c : kIdle) {
        boxes.clear();
        EXPECT_EQ(CheckConvertIdle(c.batch, c.workers, c.allowWorkers), c.pass);
        EXPECT_EQ(boxes.size(), c.pass ? 0u : 1u);
    }
}

// The timer: finished, failed and running rows give the bar, the text and the taskbar.
TEST_F(CVVideoCompressPartTest, TheTimerShowsTheTotalProgressAndTheTaskbarFollows) {
    CVVideoCompressPart& part = Page();
    part.OnTimer(CVVideoCompressPart::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务");
    const ItemPtr done = AddRow(L"/in/done.mp4");
    const ItemPtr failed = AddRow(L"/in/failed.mp4");
    const ItemPtr running = AddRow(L"/in/running.mp4");
    SetRun(done, VideoRowFinished, VideoResultSucceeded, 100);
    SetRun(failed, VideoRowFinished, VideoResultFailed, 15);
    SetRun(running, VideoRowWorking, VideoResultNone, 40);
    part.OnTimer(CVVideoCompressPart::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"80% 2/3");
    EXPECT_EQ(dynamic_cast<SOUI::SProgress*>(Find(L"proTotalProgress"))->GetValue(), 80);
    auto taskbar = win32::GetTaskbarProgress(Main()->GetHwnd());
    ASSERT_TRUE(taskbar.has_value());
    EXPECT_EQ(taskbar->state, TBPF_NORMAL);
    EXPECT_EQ(taskbar->completed, 80u);
    running->state = VideoRowFinished;
    running->result = VideoResultSucceeded;
    part.OnTimer(CVVideoCompressPart::kProgressTimer);
    EXPECT_EQ(win32::GetTaskbarProgress(Main()->GetHwnd())->state, TBPF_NOPROGRESS);
}

TEST_F(CVVideoCompressPartTest, TheProgressTimerRestsWhileNothingRunsAndWhileThePageIsLeft) {
    boxAnswer = 1;
    shell_testing::ExpectProgressTimerRestsWhileIdle(
        Registry(), Page(),
        [&] { return TimerRuns(CVVideoCompressPart::kProgressTimer, CVVideoCompressPart::kProgressTimerMs); },
        [&] { AddRow(L"/in/a.mp4"); });
}

// The report at the end of all work follows the counts; the button always offers a new batch.
TEST_F(CVVideoCompressPartTest, TheSummaryFollowsTheCounts) {
    ExpectReports(
        {
            {"all succeeded", {VideoRunSucceeded, VideoRunSucceeded}, {kTipBox}},
            {"2 succeeded, 1 failed, 1 cancelled",
             {VideoRunSucceeded, VideoRunSucceeded, VideoRunFailed, VideoRunCancelled},
             {kFailedList}},
            {"failed and cancelled, nothing succeeded", {VideoRunFailed, VideoRunCancelled}, {kFailedList}},
            {"cancels only", {VideoRunCancelled}, {}},
        },
        [](const std::wstring& path, int result) {
            const bool failed = result == VideoRunFailed;
            return Finished(path + L".mp4", result, failed ? -3 : 0, failed ? L"输出路径错误" : L"");
        },
        L"btn_convert",
        [this](const ReportCase& c) {
            if (c.results.size() != 4) return;
            // The failed-files list's headline counts the cancels.
            const CPageBatchRun& batch = Page().GetBatch();
            EXPECT_EQ(ExportSummaryHeadline(
                          DecideExportSummary(batch.tally.succeeded, batch.tally.failed, batch.tally.cancelled),
                          batch.tally.succeeded, batch.tally.failed, batch.tally.cancelled),
                      L"导出完成！成功2个，失败1个，用户取消1个，失败原因如下");
            EXPECT_EQ(batch.tally.failures.at(L"用户取消"), std::vector<std::wstring>{L"/in/3.mp4"});
        });
}

// One usage event per finished row, with the output's and the source's extensions.
TEST_F(CVVideoCompressPartTest, EachFinishedRowSendsItsUsageEvent) {
    services_testing::FakeAccountStatistics statistics;
    SetStatisticsInterfacesForTesting(nullptr, &statistics);
    const ItemPtr failed = Finished(L"/in/clip.mp4", VideoRunFailed, -3, L"输出路径错误");
    const ItemPtr done = Finished(L"/in/clip.MOV", VideoRunSucceeded, 0, L"", L"/out/clip.MOV");
    Send(1045, reinterpret_cast<WPARAM>(failed.get()), 0);
    Send(1045, reinterpret_cast<WPARAM>(done.get()), 0);
    CStatisticsQueue::Instance().Drain();
    const std::vector<services_testing::SentEvent> sent = statistics.Sent();
    ResetStatisticsInterfacesForTesting();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].json,
              L"{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"cause\":\"-3 输出路径错误\",\"export_format\":\"\","
              L"\"function_module\":\"Video_compression\",\"material_phonology\":\"mp4\",\"result\":\"0\","
              L"\"user_type\":\"0\"},\"type\":\"click\",\"window\":\"MainWnd\"}");
    EXPECT_EQ(sent[1].json,
              L"{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"cause\":\"\",\"export_format\":\"MOV\","
              L"\"function_module\":\"Video_compression\",\"material_phonology\":\"MOV\",\"result\":\"1\","
              L"\"user_type\":\"0\"},\"type\":\"click\",\"window\":\"MainWnd\"}");
}

// Closing with nothing running may close at once; a late end of work shows no report.
TEST_F(CVVideoCompressPartTest, ClosingWithNothingRunningIsAllowedAtOnceAndNoReportFollows) { ExpectIdleCloseWithoutReport(); }

// Each row's widgets as the list draws them, over result and state.
TEST_F(CVVideoCompressPartTest, RowsShowTheirResultAndStateInTheirWidgets) {
    CVVideoCompressPart& part = Page();
    EXPECT_EQ(HeaderText(), L"   文件名称");
    const ItemPtr idle = AddRow(L"/in/idle.mp4", 2000, 10.0);
    const ItemPtr running = AddRow(L"/in/running.mp4");
    const ItemPtr done = AddRow(L"/in/done.mp4");
    const ItemPtr failed = AddRow(L"/in/failed.mp4", 0, 0.0);
    idle->targetVideoBitRate = 2000000;
    idle->targetAudioBitRate = 128000;
    failed->targetAudioBitRate = 0;
    SetRun(running, VideoRowWorking, VideoResultNone, 37);
    SetRun(done, VideoRowFinished, VideoResultSucceeded, 100);
    SetRun(failed, VideoRowFinished, VideoResultFailed, 0);
    failed->errorCode = -3;
    failed->errorText = L"输出路径错误";
    part.UpdateListUi();
    EXPECT_EQ(HeaderText(), L"   文件名称（4）");
    SOUI::SMCListViewEx* list = DrawnList(L"lv_video");
    ASSERT_NE(list, nullptr);
    const struct {
        const wchar_t* status;
        const wchar_t* textClass;
        bool icon;
        bool bar;
        bool open;
        bool remove;
        const wchar_t* startSkin;
        const wchar_t* startTip;
        const wchar_t* tip;
    } kRows[] = {
        {L"待处理", L"ft-wryh-13--ct-1779E2", false, false, false, true, L"list_btn_start", L"开始", L""},
        {L"37 %", L"ft-wryh-13--ct-333333", false, true, false, false, L"list_btn_cancel", L"结束", L""},
        {L"100 %", L"ft-wryh-13--ct-08AF62", true, true, true, true, L"list_btn_rerun", L"重新开始", L""},
        {L"失败", L"ft-wryh-13--ct-F73838", true, true, false, true, L"list_btn_rerun", L"重新开始",
         L"错误代码：-3\r\n错误信息：输出路径错误"},
    };
    for (int row = 0; row < 4; ++row) {
        const auto find = InRow(list, row);
        const auto& want = kRows[row];
        ASSERT_NE(find(L"itemTextStatus"), nullptr) << "no panel for row " << row;
        EXPECT_EQ(find(L"itemTextStatus")->GetWindowText().str(), want.status);
        EXPECT_EQ(Attribute(find(L"itemTextStatus"), L"class"), want.textClass);
        EXPECT_EQ(find(L"iconStatus")->IsVisible(), want.icon);
        EXPECT_EQ(find(L"winProgress")->IsVisible(), want.bar);
        EXPECT_EQ(!find(L"btn_lvopenfiledir")->IsDisabled(), want.open);
        EXPECT_EQ(!find(L"btnLvRemove")->IsDisabled(), want.remove);
        EXPECT_EQ(!find(L"btn_lvsetting")->IsDisabled(), want.remove);
        EXPECT_EQ(Attribute(find(L"btnLvStart"), L"skin"), want.startSkin);
        EXPECT_EQ(find(L"btnLvStart")->GetToolTipText().str(), want.startTip);
        EXPECT_EQ(find(L"winStatus")->GetToolTipText().str(), want.tip);
    }
    // 2,000,000 + 128,000 bit/s over 10 s; none without a duration.
    EXPECT_EQ(InRow(list, 0)(L"estimatedsize")->GetWindowText(), FormatFileSize(2660000));
    EXPECT_EQ(InRow(list, 3)(L"estimatedsize")->GetWindowText().str(), L"--");
    running->state = VideoRowIdle;
}

// A removed row leaves the list at once and stays valid for whoever still holds it; the last
// holder frees it. Clearing shows the empty list.
TEST_F(CVVideoCompressPartTest, RemovingAndClearingLetGoOfEachRowOnce) {
    CVVideoCompressPart& part = Page();
    std::weak_ptr<CPInfoItem> first;
    std::weak_ptr<CPInfoItem> second;
    {
        first = AddRow(L"/in/a.mp4");
        second = AddRow(L"/in/b.mp4");
    }
    ItemPtr heldByWorker = second.lock();
    part.GetAdapter()->RemoveItem(1);
    EXPECT_EQ(part.GetAdapter()->getCount(), 1);
    EXPECT_FALSE(heldByWorker->IsInList());
    EXPECT_FALSE(part.GetAdapter()->rows.HasPath(L"/in/b.mp4"));
    heldByWorker.reset();
    EXPECT_TRUE(second.expired());
    part.GetAdapter()->RemoveItem(7);  // past the end: nothing
    part.GetAdapter()->RemoveAll();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    EXPECT_FALSE(Find(L"divFileList")->IsVisible());
    EXPECT_TRUE(Find(L"winVideoRight")->IsDisabled());
}

// Closing while a clip converts: the busy mask goes up, the conversion is cancelled, no report
// follows, and the page lets the window close once the worker has stopped; nothing is left where
// the output would have gone.
TEST_F(CVVideoCompressPartTest, ClosingDuringAConversionWaitsForTheWorkerWithoutAReport) {
    testing_support::TempDir dir;
    const std::filesystem::path clip = video_test::CopyClip("long.mp4", dir.path() / "long.mp4");
    CVVideoCompressPart& part = Page();
    part.LoadFiles({video_test::Wide(clip)});
    ASSERT_EQ(part.GetAdapter()->getCount(), 1);
    const ItemPtr row = part.GetAdapter()->rows.At(0);
    SOUI::EventCmd click(Find(L"btn_convert"));
    Find(L"btn_convert")->FireEvent(click);
    ASSERT_TRUE(part.GetBatch().batchRunning);
    EXPECT_EQ(Text(L"btn_convert"), L"取消压缩");
    ASSERT_TRUE(testing_support::PumpUntil([&] { return row->progress.load() > 0; }, 60));

    // The user closes the window and confirms.
    boxes.clear();
    boxAnswer = 1;
    const HWND window = Main()->GetHwnd();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(part.GetBatch().exiting);
    EXPECT_TRUE(IsWindow(window)) << "closed while the worker ran";
    MSG mask{};
    EXPECT_TRUE(PeekMessageW(&mask, window, SDlgMain::kMsgShowMask, SDlgMain::kMsgShowMask, PM_NOREMOVE));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !IsWindow(window); }, 60)) << "the window stayed";
    EXPECT_EQ(row->state.load(), VideoRowIdle);  // stopped, not finished
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"LAYOUT:XML_TIP"});  // the question, no report
    EXPECT_EQ(row->errorCode, -1);
    EXPECT_EQ(FilesLeftBeside(clip), std::vector<std::string>{});
}

// A row removed while its clip converts leaves the list at once; its worker stops, its result is
// handled like any other row's (one usage event, a cancel), the end of the run shows no report,
// and the row is freed once the worker is done with it. No output is left.
TEST_F(CVVideoCompressPartTest, ARowRemovedWhileItConvertsIsHandledAndFreedOnceItsWorkerStops) {
    services_testing::FakeAccountStatistics statistics;
    SetStatisticsInterfacesForTesting(nullptr, &statistics);
    testing_support::TempDir dir;
    const std::filesystem::path clip = video_test::CopyClip("long.mp4", dir.path() / "long.mp4");
    CVVideoCompressPart& part = Page();
    part.LoadFiles({video_test::Wide(clip)});
    ASSERT_EQ(part.GetAdapter()->getCount(), 1);
    std::weak_ptr<CPInfoItem> row = part.GetAdapter()->rows.At(0);
    SOUI::EventCmd click(Find(L"btn_convert"));
    Find(L"btn_convert")->FireEvent(click);
    ASSERT_TRUE(part.GetBatch().batchRunning);
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] {
            const std::shared_ptr<CPInfoItem> held = row.lock();
            return held != nullptr && held->progress.load() > 0;
        },
        60));

    boxes.clear();
    part.GetAdapter()->RemoveItem(0);
    EXPECT_EQ(part.GetAdapter()->getCount(), 0);
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !part.GetBatch().batchRunning; }, 60)) << "the run did not end";
    EXPECT_EQ(part.GetController().manager.runningWorkers.load(), 0);
    EXPECT_TRUE(row.expired());
    EXPECT_TRUE(boxes.empty());  // cancels only: no report
    EXPECT_EQ(Text(L"btn_convert"), L"批量压缩");
    CStatisticsQueue::Instance().Drain();
    const std::vector<services_testing::SentEvent> sent = statistics.Sent();
    ResetStatisticsInterfacesForTesting();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(FilesLeftBeside(clip), std::vector<std::string>{});
}

// The output combo: folder, beside the source, choose; a cancelled folder picker returns to the
// row chosen before, a chosen folder becomes the page's custom folder.
TEST_F(CVVideoCompressPartTest, TheOutputComboHasItsThreeRowsAndACancelledPickerGoesBack) {
    CVVideoCompressPart& part = Page();
    SOUI::SComboBoxEx* combo = part.FindChildComboBoxEx(L"cbx_outdir");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetLBText(1).str(), L"与源文件目录相同");
    EXPECT_EQ(combo->GetLBText(2).str(), L"自定义目录");
    EXPECT_EQ(combo->GetCurSel(), 1);  // beside the source, the stored default
    {
        const testing_support::ScopedScriptedFileDialog dialog;
        dialog.script().cancel = true;
        combo->SetCurSel(2);
        Send(CPageOutputFolder::kMsgChooseOutputDir, 0, 0);
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_EQ(part.GetController().settings.outputType, 0);
    }
    testing_support::TempDir chosen;
    const testing_support::ScopedScriptedFileDialog dialog;
    dialog.script().paths = {video_test::Wide(chosen.path())};
    combo->SetCurSel(2);
    Send(CPageOutputFolder::kMsgChooseOutputDir, 0, 0);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(part.GetController().settings.outputType, 1);
    EXPECT_EQ(part.GetController().settings.outdir, video_test::Wide(chosen.path()) + L"/");
}

// The row buttons: settings opens the per-file dialog; remove refuses a running row with the busy
// box and asks before it removes an idle one.
TEST_F(CVVideoCompressPartTest, RowButtonsOpenTheSettingsAndGuardTheRemoval) {
    CVVideoCompressPart& part = Page();
    const auto [idle, running] = IdleAndRunningRows();
    SOUI::SMCListViewEx* list = DrawnList(L"lv_video");
    ASSERT_NE(list, nullptr);
    const auto click = [](SOUI::SWindow* button) {
        ASSERT_NE(button, nullptr);
        SOUI::EventCmd cmd(button);
        button->FireEvent(cmd);
    };
    boxes.clear();
    click(InRow(list, 0)(L"btn_lvsetting"));
    EXPECT_EQ(boxes, std::vector<std::wstring>{SOUI::SDlgVideoCompressSetting::kLayout});

    boxes.clear();
    click(InRow(list, 1)(L"btnLvRemove"));
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"LAYOUT:XML_TIP"});  // the busy box
    EXPECT_EQ(part.GetAdapter()->getCount(), 2);
    boxAnswer = 2;  // "取消"
    click(InRow(list, 0)(L"btnLvRemove"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 2);
    boxAnswer = 1;
    click(InRow(list, 0)(L"btnLvRemove"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 1);
    running->state = VideoRowIdle;
}

// The open button of a finished row: an output that is there is shown in its folder; one deleted
// since the run gets the toast that it is gone, and nothing is opened.
TEST_F(CVVideoCompressPartTest, OpeningARowWhoseOutputIsGoneShowsTheToastAndOpensNothing) {
    struct Recorded {
        Recorded() {
            win32::SetShellExecuteRecorder([this](const std::wstring& verb, const std::wstring& file,
                                                  const std::wstring&) { opened.push_back(verb + L" " + file); });
        }
        ~Recorded() {
            win32::SetShellExecuteRecorder({});
            SOUI::SDlgToastOwn::DestroyInstance();
        }
        std::vector<std::wstring> opened;
    } recorded;
    SOUI::SDlgToastOwn& toast = SOUI::SDlgToastOwn::Instance();
    ASSERT_NE(toast.Create(), nullptr);
    toast.SendMessage(WM_INITDIALOG);
    toast.ShowWindow(SW_HIDE);

    testing_support::TempDir out;
    const std::filesystem::path kept = out.path() / "kept.mp4";
    const std::filesystem::path gone = out.path() / "gone.mp4";
    std::ofstream(kept) << "kept";
    std::ofstream(gone) << "gone";
    CVVideoCompressPart& part = Page();
    const ItemPtr keptRow = AddRow(L"/in/kept.mp4");
    const ItemPtr goneRow = AddRow(L"/in/gone.mp4");
    for (const auto& [row, output] : {std::pair{keptRow, kept}, std::pair{goneRow, gone}}) {
        SetRun(row, VideoRowFinished, VideoResultSucceeded, 100);
        row->runResult = VideoRunSucceeded;
        row->outputPath = video_test::Wide(output);
    }
    part.UpdateListUi();
    boxes.clear();
    SOUI::SMCListViewEx* list = DrawnList(L"lv_video");
    ASSERT_NE(list, nullptr);
    const auto clickOpen = [&list](int row) {
        SOUI::SWindow* button = InRow(list, row)(L"btn_lvopenfiledir");
        ASSERT_NE(button, nullptr) << "no open button in row " << row;
        ASSERT_FALSE(button->IsDisabled()) << "row " << row;
        SOUI::EventCmd cmd(button);
        button->FireEvent(cmd);
    };

    clickOpen(0);
    EXPECT_EQ(recorded.opened, std::vector<std::wstring>{L"open " + out.Wide(true)});
    EXPECT_FALSE(toast.IsWindowVisible());

    std::filesystem::remove(gone);
    recorded.opened.clear();
    clickOpen(1);
    EXPECT_TRUE(recorded.opened.empty());
    EXPECT_TRUE(toast.IsWindowVisible());
    const std::wstring missing = L"文件不存在：文件可能被删除/重命名/被移动到其他路径";
    EXPECT_EQ(toast.GetLines(), std::vector<SOUI::SStringW>{missing.c_str()});
    ASSERT_EQ(toast.GetLineWindows().size(), 1u);
    EXPECT_EQ(toast.GetLineWindows()[0]->GetWindowText().str(), missing);
    EXPECT_TRUE(boxes.empty());  // the toast alone, no box
}

}  // namespace
