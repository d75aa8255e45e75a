/*
 * Drives the PDF compression page on an off-screen main window and checks what the user would see:
 * list rows, the total line, button captions and the boxes that open. The fixture installs a
 * module factory, so showing the module creates the page, and the tests then call its methods or
 * hand it worker messages directly. Message 1045 carries one finished item, or no item and lParam
 * 1 for the end of a run. Most tests set item stages by hand and call the timer handler
 * themselves, so they need no real conversion; the last one runs real workers on files that do not
 * exist.
 */
#include "CPDFCompressPart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "GlobalSetting.h"
#include "MainWindowFixture.h"
#include "MissionOutputFolder.h"
#include "MessagePump.h"
#include "PageFixture.h"
#include "SHostDialog.h"
#include "TempDir.h"
#include "SProgress.h"
#include "SItemPanel.h"
#include "SMCListViewEx.h"
#include "SWindow.h"

namespace {

using shell_testing::MainWindowFixture;
using ItemPtr = std::shared_ptr<CPDFCompressItem>;

// The two layouts a run's report can open with: this one when no file failed and at least one
// succeeded, the next one as soon as a single file failed.
constexpr const wchar_t* kTipBox = L"LAYOUT:XML_TIPBOXH";
constexpr const wchar_t* kFailedList = L"LAYOUTGLOBAL:XML_DLG_ERROR_RESULT";

// The real PDF page on the off-screen main window; the other modules record. Boxes are answered
// by the fixture (boxAnswer) and listed in `boxes`.
class CPDFCompressPartTest : public MainWindowFixture {
protected:
    CPDFCompressPartTest() {
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            if (id == CModuleRegistry::kPdfCompress) return page = new CPDFCompressPart(main, part);
            auto* module = new shell_testing::RecordingModule(id, main, part);
            modules[id] = module;
            return module;
        });
    }

    // Dereferences the pointer the factory set while the module was shown, so tests reach the page
    // through here and not through `page`. Repeated calls must yield the same page, since tallies
    // and rows built up by one call are checked after the next.
    CPDFCompressPart& Page() {
        ShowModule(CModuleRegistry::kPdfCompress);
        return *page;
    }
    // A finished file as the worker reports it.
    static ItemPtr Finished(const std::wstring& path, int result, int code = 0, const std::wstring& reason = L"") {
        auto item = std::make_shared<CPDFCompressItem>(path);
        item->result = result;
        item->errorCode = code;
        item->errorText = reason;
        return item;
    }
    // Calls the handler directly instead of posting, so its effects and its return value can be
    // checked on the next line.
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return Page().OnMessage(msg, wParam, lParam); }
    // A widget that is not found gives a marker text, so a renamed control fails as a readable
    // mismatch instead of a null access.
    std::wstring Text(const wchar_t* name) {
        SOUI::SWindow* w = Page().FindChildByName(name);
        return w != nullptr ? w->GetWindowText().str() : L"<missing>";
    }

    CPDFCompressPart* page = nullptr;
};

TEST_F(CPDFCompressPartTest, TheRunsReportFollowsItsCounts) {
    const struct {
        const char* name;
        std::vector<int> results;
        // Expected layouts in the order they open. An empty list means the run ends silently,
        // which holds for a run with only cancelled files and for one that reported no file at
        // all.
        std::vector<std::wstring> boxes;
    } kCases[] = {
        {"all succeeded", {ResultSucceeded, ResultSucceeded}, {kTipBox}},
        {"successes and cancels", {ResultSucceeded, ResultCancelled}, {kTipBox}},
        {"failures only", {ResultFailed}, {kFailedList}},
        {"failures and cancels, nothing succeeded", {ResultFailed, ResultCancelled}, {kFailedList}},
        {"some of each", {ResultSucceeded, ResultFailed, ResultCancelled}, {kFailedList}},
        {"cancels only", {ResultCancelled}, {}},
        {"nothing reached a worker", {}, {}},
    };
    boxAnswer = 2;  // never "go to the output folder"
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Keeps each item alive while its raw pointer travels in wParam, up to the end of the
        // case.
        std::vector<ItemPtr> items;
        for (int result : c.results) {
            // The path uses the size before the push, so a case with three results reports
            // /in/0.pdf, /in/1.pdf and /in/2.pdf. Distinct paths keep the items apart.
            items.push_back(Finished(L"/in/" + std::to_wstring(items.size()) + L".pdf", result, result == 1 ? -100 : 0,
                                     result == 1 ? L"业务失败" : L""));
            EXPECT_EQ(Send(1045, reinterpret_cast<WPARAM>(items.back().get()), 0), 0);
        }
        // The end of the run is a separate message after the last file, and no box may depend on
        // which file came last: the report is chosen from the tally gathered so far.
        EXPECT_EQ(Send(1045, 0, 1), 0);
        EXPECT_EQ(boxes, c.boxes);
        // The tally starts again and the button offers a new batch.
        EXPECT_EQ(Page().GetBatch().tally.succeeded + Page().GetBatch().tally.failed + Page().GetBatch().tally.cancelled, 0);
        // Each case reuses the same page, so counts or a running flag left over here would spoil
        // the next case as well.
        EXPECT_FALSE(Page().GetBatch().batchRunning);
        EXPECT_EQ(Text(L"btnPDFConvert"), L"批量压缩");
    }
}

TEST_F(CPDFCompressPartTest, FilesAreLoadedWithTheirReasonsAndTheListShowsThem) {
    CPDFCompressPart& part = Page();
    EXPECT_FALSE(part.FindChildByName(L"divFileList")->IsVisible());
    EXPECT_TRUE(part.FindChildByName(L"btnDropfile")->IsVisible());
    // Four paths give two rows: the second a.pdf is a duplicate, c.txt has the wrong extension,
    // and b.PDF passes because the extension is compared without regard to case. The refused paths
    // are filed under their reason in `failures`.
    part.LoadFiles({L"/in/a.pdf", L"/in/b.PDF", L"/in/a.pdf", L"/in/c.txt"});
    EXPECT_EQ(part.failures[L"已存在重复文件"], std::vector<std::wstring>{L"/in/a.pdf"});
    EXPECT_EQ(part.failures[L"不支持该文件格式"], std::vector<std::wstring>{L"/in/c.txt"});
    EXPECT_EQ(part.GetAdapter()->getCount(), 2);
    // Takes the notices that loading left behind. They count the accepted files, 2, and not the
    // four paths offered.
    const LoadNotices notices = TakeLoadNotices();
    EXPECT_EQ(notices.filesLoaded, 2);
    EXPECT_EQ(notices.doneModule, 4);
    // Loading alone is not relied on to swap the views here; this call shows the list and hides
    // the drop button once rows exist.
    part.UpdateListUi();
    EXPECT_TRUE(part.FindChildByName(L"divFileList")->IsVisible());
    EXPECT_FALSE(part.FindChildByName(L"btnDropfile")->IsVisible());

    // The one-second timer: two queued rows show 0 % of 2; the list empties with "清空" and OK.
    for (const auto& item : part.GetAdapter()->rows.Snapshot()) item->stage = StageWorking;
    part.OnTimer(CPDFCompressPart::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"0% 0/2");
    // Both rows are still listed, but with none of them past the idle stage the total reports no
    // task instead of 0/2.
    for (const auto& item : part.GetAdapter()->rows.Snapshot()) item->stage = StageIdle;
    part.OnTimer(CPDFCompressPart::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务");
}

TEST_F(CPDFCompressPartTest, TheProgressTimerRestsWhileNothingRunsAndWhileThePageIsLeft) {
    CPDFCompressPart& part = Page();
    // Answers any box with OK, so a confirmation cannot stop the shared check half way.
    boxAnswer = 1;
    // The shared check gets two callbacks: one asks whether this timer runs with exactly this
    // interval, the other gives the page a row to work with.
    shell_testing::ExpectProgressTimerRestsWhileIdle(
        Registry(), part, [&] { return TimerRuns(CPDFCompressPart::kProgressTimer, CPDFCompressPart::kProgressTimerMs); },
        [&] {
            part.LoadFiles({L"/in/a.pdf"});
            (void)TakeLoadNotices();  // the test shows the rows itself
        });
}

// After a run the total follows the list: emptied, it has no task; rows added wait beside the
// finished ones.
TEST_F(CPDFCompressPartTest, TheTotalFollowsTheListAfterARun) {
    CPDFCompressPart& part = Page();
    // Stands in for a run that completed: stage and progress are set together, as the total is
    // made from both the count of finished rows and their percentages.
    const auto finishAll = [&] {
        for (const auto& item : part.GetAdapter()->rows.Snapshot()) {
            item->stage = StageDone;
            item->progress = 100.0;
        }
        part.OnTimer(CPDFCompressPart::kProgressTimer);  // the run's last tick: the timer rests
    };
    part.LoadFiles({L"/in/a.pdf", L"/in/b.pdf"});
    finishAll();
    EXPECT_EQ(Text(L"txtTotalStatus"), L"100% 2/2");
    boxAnswer = 1;
    // Emptying asks first, and the answer 1 set above confirms it.
    part.FindChildByName(L"btnEmpty")->FireCommand();
    ASSERT_EQ(part.GetAdapter()->getCount(), 0);
    // The test fires no tick between the click and this check, so emptying the list has to refresh
    // the total by itself.
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务") << "the list was emptied";

    // The same two paths are accepted again, because the emptied list no longer holds them as
    // duplicates.
    part.LoadFiles({L"/in/a.pdf", L"/in/b.pdf"});
    finishAll();
    part.LoadFiles({L"/in/c.pdf"});
    part.UpdateListUi();
    part.OnTimer(CPDFCompressPart::kProgressTimer);
    // Two rows stand at 100 and the new one at 0, so the mean is 200 / 3 = 66.67, shown cut down
    // to 66 and not rounded to 67.
    EXPECT_EQ(Text(L"txtTotalStatus"), L"66% 2/3") << "a row came";
    (void)TakeLoadNotices();
}

TEST_F(CPDFCompressPartTest, TwoThousandFilesAtOnceAreAllListedOnce) {
    CPDFCompressPart& part = Page();
    std::vector<std::wstring> paths;
    for (int i = 0; i < 2000; ++i) paths.push_back(L"/in/many/" + std::to_wstring(i) + L".pdf");
    paths.push_back(paths.front());  // and one of them again
    part.LoadFiles(paths);
    // Lets messages queued by the large load run before the rows are counted.
    win32::PumpPending();
    EXPECT_EQ(part.GetAdapter()->getCount(), 2000);
    // 2001 paths went in; the repeated first one is the single refusal, even though its twin lies
    // 2000 entries earlier in the same call.
    EXPECT_EQ(part.failures[L"已存在重复文件"], std::vector<std::wstring>{paths.front()});
    part.UpdateListUi();
    for (const auto& item : part.GetAdapter()->rows.Snapshot()) item->stage = StageWorking;
    part.OnTimer(CPDFCompressPart::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"0% 0/2000");
    // Puts the rows back to idle, so the page is not torn down with rows that look as if they were
    // being worked on.
    for (const auto& item : part.GetAdapter()->rows.Snapshot()) item->stage = StageIdle;
}

TEST_F(CPDFCompressPartTest, LeavingTheModuleAsksEmptiesTheListAndStopsTheTimer) {
    CPDFCompressPart& part = Page();
    part.LoadFiles({L"/in/a.pdf"});
    boxAnswer = 2;  // "取消"
    // A declined question must leave the list as it was, since the user stays on the page. Only
    // the confirmed switch below drops the rows.
    EXPECT_FALSE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 1);
    boxAnswer = 1;
    EXPECT_TRUE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 0);
    // An empty list asks nothing.
    boxes.clear();
    EXPECT_TRUE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_TRUE(boxes.empty());
}

// Whether any window below `root` shows `text`.
bool DialogShowsText(SOUI::SWindow* root, const std::wstring& text) {
    if (root == nullptr) return false;
    // The whole text must match; a window whose longer text merely contains it does not count.
    if (root->GetWindowText().str() == text) return true;
    for (SOUI::SWindow* child = root->GetWindow(SOUI::GSW_FIRSTCHILD); child != nullptr;
         child = child->GetWindow(SOUI::GSW_NEXTSIBLING)) {
        if (DialogShowsText(child, text)) return true;
    }
    return false;
}

// The run ends while the close question is open: no report opens over the question (its end
// would take the report with it); the question is asked again without the running conversion,
// and once it is declined the report shows.
TEST_F(CPDFCompressPartTest, ARunEndingDuringTheCloseQuestionReportsOnceTheQuestionIsDeclined) {
    CPDFCompressPart& part = Page();
    std::atomic<int>& workers = part.GetController().manager.runningWorkers;
    // Makes the page count as converting without starting a thread. The hook sets it back to 0
    // when it plays the end of the run.
    workers = 1;
    const ItemPtr item = Finished(L"/in/a.pdf", ResultSucceeded);
    struct Shown {
        std::wstring layout;
        int depth;
        bool converting;
    };
    std::vector<Shown> shown;
    // Above zero only while the first question's hook is sending messages. A dialog opened from
    // inside those messages would therefore be recorded with depth 1, which is how a report on top
    // of the question would show up.
    int depth = 0;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dialog, const SOUI::SStringW& layout) {
        shown.push_back({layout.str(), depth, DialogShowsText(dialog->GetRoot(), L"正在执行转换操作中，关闭将停止转换！")});
        if (shown.size() == 1) {
            // The run's last file ends while the question waits for the user.
            ++depth;
            workers = 0;
            EXPECT_EQ(Send(1045, reinterpret_cast<WPARAM>(item.get()), 0), 0);
            EXPECT_EQ(Send(1045, 0, 1), 0);
            --depth;
        }
        // Every dialog gets the same answer, so the expected sequence is: question with the
        // conversion warning, question without it, report.
        return std::optional<INT_PTR>(2);  // "取消", and the report's close
    });
    Main()->OnClose();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].layout, L"LAYOUT:XML_TIP");
    EXPECT_TRUE(shown[0].converting);
    EXPECT_EQ(shown[1].layout, L"LAYOUT:XML_TIP") << "the question was not asked again";
    EXPECT_FALSE(shown[1].converting);
    EXPECT_EQ(shown[1].depth, 0);
    EXPECT_EQ(shown[2].layout, kTipBox);
    EXPECT_EQ(shown[2].depth, 0) << "the report opened over the question";
    // Declining the second question has to leave the window usable, so the close must not still be
    // pending.
    EXPECT_FALSE(Main()->IsClosing());
    EXPECT_FALSE(part.GetBatch().Running());
    EXPECT_EQ(part.GetBatch().tally.succeeded, 0) << "the tally starts again after the report";
}

// A stopped or failed run leaves its output sub-folder empty: the run's end takes it away.
TEST_F(CPDFCompressPartTest, TheRunsEndRemovesTheEmptySubFolderTheRunMade) {
    Page();
    testing_support::TempDir out;
    // The setting is global to the process, so it is on only while the folder is made and is
    // switched off again before the run's end is played.
    GlobalSetting::Instance().doneCreatDir = true;
    const std::wstring folder = PrepareMissionOutputFolder(out.Wide(), 1, L"/in/a.pdf");  // as a mission makes it
    GlobalSetting::Instance().doneCreatDir = false;
    ASSERT_TRUE(std::filesystem::is_directory(out.path() / "PelloraRODiver")) << folder;
    // No file was reported, so this checks that the clean-up does not depend on the tally. The
    // chosen output folder itself must remain; only the sub-folder goes.
    EXPECT_EQ(Send(1045, 0, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(out.path() / "PelloraRODiver"));
    EXPECT_TRUE(std::filesystem::is_directory(out.path()));
}

TEST_F(CPDFCompressPartTest, ClosingWithNothingRunningIsAllowedAtOnceAndNoReportFollows) {
    CPDFCompressPart& part = Page();
    // With no worker to wait for, the answer is given in the same call, and the `exiting` flag is
    // what silences the run's end further down.
    EXPECT_TRUE(part.StopBeforeExit());
    EXPECT_TRUE(part.GetBatch().exiting);
    win32::PumpPending();
    EXPECT_EQ(Main()->GetMaskDepth(), 1);  // the busy mask covers the window while it closes
    boxes.clear();
    EXPECT_EQ(Send(1045, 0, 1), 1);  // a late end of a run while closing: no report
    EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

// Each row's widgets as the list draws them from the item.
TEST_F(CPDFCompressPartTest, RowsShowTheirItemsStageInTheirWidgets) {
    CPDFCompressPart& part = Page();
    part.LoadFiles({L"/in/idle.pdf", L"/in/working.pdf", L"/in/done.pdf", L"/in/failed.pdf"});
    part.UpdateListUi();
    // The snapshot holds shared pointers to the same items the list draws from, so the changes
    // below reach the rows. Its order is the load order, which lets an index serve as the row
    // number.
    const auto items = part.GetAdapter()->rows.Snapshot();
    items[1]->stage = StageWorking;
    items[1]->missionState = MissionActive;
    items[1]->progress = 37.9;
    items[2]->stage = StageDone;
    items[2]->missionState = MissionEnded;
    items[2]->progress = 100.0;
    items[2]->resultText = L"1.5 KB";
    items[3]->stage = StageFailed;
    items[3]->missionState = MissionEnded;
    items[3]->errorCode = -3;
    items[3]->errorText = L"输出路径错误";
    // The list needs a size before it can make panels for its rows; after that the data change is
    // announced and the visible rows are filled again.
    Main()->UpdateLayout();
    auto* list = part.FindChildMCListViewEx(L"lvPDF");
    ASSERT_NE(list, nullptr);
    part.GetAdapter()->notifyDataSetChanged();
    list->UpdateVisibleItems();
    // What each stage must look like. Progress 37.9 is shown as 37, cut and not rounded. Only the
    // finished row may open its folder, and only the working row refuses removal. A row without a
    // result text shows "--", also when it failed.
    const struct {
        const wchar_t* status;
        const wchar_t* textClass;
        const wchar_t* result;
        bool icon;
        bool bar;
        bool open;
        bool remove;
        const wchar_t* tip;
    } kRows[] = {
        {L"待处理", L"ft-wryh-13--ct-1779E2", L"--", false, false, false, true, L""},
        {L"37 %", L"ft-wryh-13--ct-333333", L"--", false, true, false, false, L""},
        {L"100 %", L"ft-wryh-13--ct-08AF62", L"1.5 KB", true, true, true, true, L""},
        {L"失败", L"ft-wryh-13--ct-F73838", L"--", true, true, false, true, L"错误代码：-3\r\n错误信息：输出路径错误"},
    };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        SOUI::SItemPanel* panel = list->GetItemPanel(row);
        ASSERT_NE(panel, nullptr);
        auto find = [panel](const wchar_t* name) { return panel->FindChildByName(name, -1); };
        const auto& want = kRows[row];
        EXPECT_EQ(find(L"itemFileName")->GetWindowText().str(), items[row]->fileName);
        EXPECT_EQ(find(L"itemCompressSize")->GetWindowText().str(), want.result);
        EXPECT_EQ(find(L"itemTextStatus")->GetWindowText().str(), want.status);
        SOUI::SStringW textClass;
        find(L"itemTextStatus")->GetAttribute(L"class", &textClass);
        EXPECT_EQ(textClass.str(), want.textClass);
        EXPECT_EQ(find(L"iconStatus")->IsVisible(), want.icon);
        EXPECT_EQ(find(L"winProgress")->IsVisible(), want.bar);
        EXPECT_EQ(!find(L"btn_lvopenfiledir")->IsDisabled(), want.open);
        EXPECT_EQ(!find(L"btnLvRemove")->IsDisabled(), want.remove);
        EXPECT_EQ(find(L"winStatus")->GetToolTipText().str(), want.tip);
        // The panel carries its row number, so a panel can be traced back to the item it shows.
        EXPECT_EQ(static_cast<int>(panel->GetUserData()), row);
    }
}

// A run's end shows on the page before its report opens over it: the rows and the total as the
// run ended, drawn, the start caption and the settings unlocked. While the run goes the
// settings are locked, the start/cancel button is not. A row started by its own button runs as
// a batch does.
TEST_F(CPDFCompressPartTest, TheReportOpensOverAPageThatShowsTheRunsEnd) {
    CPDFCompressPart& part = Page();
    testing_support::TempDir dir;
    // Neither file is ever created, so both conversions fail quickly and the report is the failed
    // list.
    part.LoadFiles({dir.Wide() + L"/gone1.pdf", dir.Wide() + L"/gone2.pdf"});
    part.UpdateListUi();
    SOUI::SWindow* panel = part.FindChildByName(L"winPDFRight");
    ASSERT_NE(panel, nullptr);
    // Found by position, as the second child of the right-hand panel, so a change in the order of
    // that layout has to be followed here.
    SOUI::SWindow* settings = panel->GetChild(1);
    SOUI::SWindow* button = part.FindChildByName(L"btnPDFConvert");
    auto* list = part.FindChildMCListViewEx(L"lvPDF");
    ASSERT_NE(list, nullptr);
    struct Shown {
        std::wstring caption, total;
        std::vector<std::wstring> statuses;
        bool settingsEnabled = false;
        bool painted = false;
    };
    const auto shown = [&] {
        Shown now;
        now.caption = Text(L"btnPDFConvert");
        now.total = Text(L"txtTotalStatus");
        // TRUE takes the parents into account as well, so a lock set on an enclosing window
        // counts.
        now.settingsEnabled = !settings->IsDisabled(TRUE);
        // An empty pending rectangle means nothing is left to draw: the new state is on the
        // screen, not merely set.
        now.painted = Main()->GetPendingPaintRect().IsRectEmpty() != FALSE;
        for (int row = 0; row < 2; ++row) {
            SOUI::SItemPanel* item = list->GetItemPanel(row);
            SOUI::SWindow* status = item != nullptr ? item->FindChildByName(L"itemTextStatus", -1) : nullptr;
            now.statuses.push_back(status != nullptr ? status->GetWindowText().str() : L"<none>");
        }
        return now;
    };
    std::optional<Shown> atReport;
    // Takes the place of the fixture's own box handling, so it must record the layout itself. The
    // page is captured at the moment the report opens, before any later step could still correct
    // it.
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW& layout) {
        boxes.push_back(layout.str());
        atReport = shown();
        return std::optional<INT_PTR>(2);
    });
    // The second pass starts with both rows failed from the first one and restarts only row 0, so
    // the same total of 2/2 is expected from both.
    for (const bool wholeList : {true, false}) {
        SCOPED_TRACE(wholeList ? "the whole list" : "one row by its button");
        const int trims = part.GetBatch().heapTrims;
        atReport.reset();
        boxes.clear();
        // Row buttons exist only on panels that have been laid out, and the second pass needs
        // them.
        Main()->UpdateLayout();
        list->UpdateVisibleItems();
        if (wholeList) {
            button->FireCommand();
        } else {
            SOUI::SItemPanel* first = list->GetItemPanel(0);
            ASSERT_NE(first, nullptr);
            first->FindChildByName(L"btnLvStart", -1)->FireCommand();
        }
        EXPECT_EQ(Text(L"btnPDFConvert"), L"取消压缩");
        EXPECT_TRUE(part.IsConverting());
        EXPECT_TRUE(settings->IsDisabled(TRUE));
        EXPECT_FALSE(button->IsDisabled(TRUE));
        // The workers report through the message loop, so it has to be pumped for the run to reach
        // its end.
        ASSERT_TRUE(testing_support::PumpUntil([&] { return atReport.has_value(); }, 30));
        EXPECT_EQ(boxes, std::vector<std::wstring>{kFailedList});
        EXPECT_EQ(atReport->caption, L"批量压缩");
        // Failed rows count as completed in the total, hence 100% although nothing was compressed.
        EXPECT_EQ(atReport->total, L"100% 2/2");
        EXPECT_EQ(atReport->statuses, (std::vector<std::wstring>{L"失败", L"失败"}));
        EXPECT_TRUE(atReport->settingsEnabled);
        EXPECT_TRUE(atReport->painted);
        EXPECT_FALSE(part.IsConverting());
        // The heap is trimmed exactly once per run, for a single row as for the whole list.
        EXPECT_EQ(part.GetBatch().heapTrims, trims + 1);
    }
}

}  // namespace
