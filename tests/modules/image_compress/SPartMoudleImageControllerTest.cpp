#include "SPartMoudleImageController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CiBllMain.h"
#include "ImgTestSupport.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "PendingArgs.h"
#include "SClipboard.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SProgress.h"
#include "ScriptedFileDialog.h"
#include "SRadioBox.h"
#include "SRecordingClipboard.h"
#include "SWindow.h"
#include "TaskProbe.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace {

using shell_testing::MainWindowFixture;

constexpr const wchar_t* kTipBox = L"LAYOUT:XML_TIP";

// The real image page on the off-screen main window, over the real back end; the other modules
// record. Boxes are answered by the fixture.
// The fake converters, each holding its read until `release` is set; `reading` counts the held.
struct HeldConverters {
    HeldConverters() { fakes.HoldEachRead(release, reading); }
    image_testing::ScopedFakeConverters fakes;
    testing_support::Latch release;
    std::atomic<int> reading{0};
};

class SPartMoudleImageControllerTest : public MainWindowFixture {
protected:
    SPartMoudleImageControllerTest() {
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            if (id == CModuleRegistry::kImageCompress) return page = new SPartMoudleImageController(main, part);
            return new shell_testing::RecordingModule(id, main, part);
        });
    }
    ~SPartMoudleImageControllerTest() override {
        // The page goes with the main window, before the back end it draws.
        SDlgMain::DeleteInstance();
        CiBllMain::DestroyInstance();
    }

    SPartMoudleImageController& Page() {
        Main();
        if (Registry().currentId != CModuleRegistry::kImageCompress) {
            EXPECT_TRUE(Registry().SwitchTo(CModuleRegistry::kImageCompress));
            win32::PumpPending();
        }
        return *page;
    }
    SOUI::SWindow* W(const wchar_t* name) {
        SOUI::SWindow* w = Page().FindChildByName(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::wstring Text(const wchar_t* name) {
        SOUI::SWindow* w = W(name);
        return w != nullptr ? w->GetWindowText().str() : L"<missing>";
    }
    // The user types `text` over the edit's whole content (one change notification).
    void Type(const wchar_t* edit, const wchar_t* text) {
        auto* e = Page().FindChildEditEx(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->SetSel(0, static_cast<int>(e->GetWindowText().GetLength()));
        e->ReplaceSel(text);
    }
    CiImgSettings& Working() { return CiBllMain::Instance().fileArgs.working; }

    SPartMoudleImageController* page = nullptr;
};

TEST_F(SPartMoudleImageControllerTest, AnEmptyPageShowsTheDropZoneAndTheDefaultSettings) {
    Page();
    EXPECT_TRUE(W(L"btnDropfile")->IsVisible());
    for (const wchar_t* name : {L"divFileList", L"divLinkHelper", L"btnEmpty"}) EXPECT_FALSE(W(name)->IsVisible()) << name;
    EXPECT_TRUE(W(L"winImageRight")->IsDisabled(TRUE));
    EXPECT_EQ(SPartMoudleImageUi::HeaderText(0), L"   文件名称");
    EXPECT_EQ(SPartMoudleImageUi::HeaderText(3), L"   文件名称（3）");

    EXPECT_TRUE(Page().FindChildRadio(L"radio_cmpsKeepFmt")->IsChecked());
    EXPECT_TRUE(Page().FindChildRadio(L"radio_cmpsValFast")->IsChecked());
    EXPECT_TRUE(W(L"wnd_cmpsFast")->IsVisible());
    for (const wchar_t* name : {L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"}) {
        EXPECT_FALSE(W(name)->IsVisible()) << name;
    }
    EXPECT_EQ(Page().FindChildComboBoxEx(L"cbx_cmpsValFast")->GetCurSel(), 0);
    EXPECT_EQ(Page().FindChildComboBoxEx(L"cbx_cmpsValFast")->GetCount(), 3);
    EXPECT_EQ(Text(L"edit_cmpsValRatio"), L"30");
    EXPECT_EQ(Text(L"edit_cmpsSizeRatio"), L"100");
    EXPECT_EQ(Text(L"edit_cmpsPixelWidth"), L"100");
    EXPECT_EQ(Text(L"edit_cmpsPixelHeight"), L"100");
    EXPECT_EQ(Text(L"edit_cmpsSize"), L"200");
    EXPECT_EQ(Page().FindChildComboBoxEx(L"cbbx_size_unit")->GetCurSel(), 0);
    // Beside the source: the folder button is off.
    EXPECT_EQ(Page().FindChildComboBoxEx(L"cbx_outdir")->GetCurSel(), 1);
    EXPECT_EQ(Page().FindChildComboBoxEx(L"cbx_outdir")->GetCount(), 3);
    EXPECT_TRUE(W(L"btn_opendir")->IsDisabled());
    EXPECT_EQ(Working().outputType, 0);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务");
}

TEST_F(SPartMoudleImageControllerTest, ModeAndFormatClicksShowTheirPanelAndReachTheSettings) {
    Page();
    W(L"radio_cmpsPixel")->FireCommand();
    EXPECT_EQ(Working().mode, 2);
    EXPECT_EQ(CiBllMain::Instance().fileArgs.stored.mode, 2);
    EXPECT_TRUE(W(L"wnd_cmpsPixel")->IsVisible());
    EXPECT_FALSE(W(L"wnd_cmpsFast")->IsVisible());
    W(L"radio_cmpsPNG")->FireCommand();
    EXPECT_EQ(Working().formatExt, L"png");
    EXPECT_TRUE(Page().FindChildRadio(L"radio_cmpsPNG")->IsChecked());
    EXPECT_FALSE(Page().FindChildRadio(L"radio_cmpsKeepFmt")->IsChecked());
    // The mode stays on its panel after a format click.
    EXPECT_TRUE(W(L"wnd_cmpsPixel")->IsVisible());
}

TEST_F(SPartMoudleImageControllerTest, TypedNumbersAreClampedIntoTheirRangeAndStored) {
    Page();
    const struct {
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* shown;
        int CiImgSettings::*field;  // null: the size ratio
        int stored;
    } kCases[] = {
        {L"edit_cmpsValRatio", L"0", L"1", &CiImgSettings::ratioQuality, 1},
        {L"edit_cmpsValRatio", L"150", L"100", &CiImgSettings::ratioQuality, 100},
        {L"edit_cmpsValRatio", L"42", L"42", &CiImgSettings::ratioQuality, 42},
        {L"edit_cmpsSizeRatio", L"0", L"1", nullptr, 1},
        {L"edit_cmpsSizeRatio", L"29", L"29", nullptr, 29},
        {L"edit_cmpsPixelWidth", L"50000", L"49999", &CiImgSettings::pixelWidth, 49999},
        {L"edit_cmpsPixelWidth", L"320", L"320", &CiImgSettings::pixelWidth, 320},
        {L"edit_cmpsPixelHeight", L"abc", L"1", &CiImgSettings::pixelHeight, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.edit) + L" " + c.typed);
        Type(c.edit, c.typed);
        EXPECT_EQ(Text(c.edit), c.shown);
        const CiImgSettings& stored = CiBllMain::Instance().fileArgs.stored;
        if (c.field != nullptr) {
            EXPECT_EQ(Working().*c.field, c.stored);
            EXPECT_EQ(stored.*c.field, c.stored);
        } else {
            EXPECT_EQ(RatioPercent(Working().ratioSize), c.stored);
            EXPECT_EQ(RatioPercent(stored.ratioSize), c.stored);
        }
    }
}

// The user types or pastes digits only, and no more of them than the box's numbers need: a
// paste with anything else is refused whole ("1e3" would have been 1000), a longer one is cut.
TEST_F(SPartMoudleImageControllerTest, NumberBoxesTakeDigitsUpToTheirLength) {
    Page();
    auto clipboard = std::make_shared<SOUI::SRecordingClipboard>();
    SOUI::SClipboard::Install(clipboard);
    const struct {
        const wchar_t* edit;
        int maxDigits;
        const wchar_t* longPaste;
        const wchar_t* shown;  // after the long paste
    } kCases[] = {
        {L"edit_cmpsValRatio", 3, L"0042", L"004"},
        {L"edit_cmpsSizeRatio", 3, L"0042", L"004"},
        {L"edit_cmpsPixelWidth", 5, L"123456", L"12345"},
        {L"edit_cmpsPixelHeight", 5, L"123456", L"12345"},
        {L"edit_cmpsSize", 6, L"1234567", L"123456"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.edit);
        SOUI::SCtrlEditEx* e = Page().FindChildEditEx(c.edit);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->IsNumberOnly());
        EXPECT_EQ(e->GetMaxBuf(), c.maxDigits);
        Type(c.edit, L"12");
        for (const wchar_t* refused : {L"1e3", L"abc", L"-5", L"3.5"}) {
            e->SelectAll();
            clipboard->SetText(refused);
            EXPECT_FALSE(e->Paste()) << refused;
            EXPECT_EQ(Text(c.edit), L"12") << refused;
        }
        e->SelectAll();
        clipboard->SetText(c.longPaste);
        EXPECT_TRUE(e->Paste());
        EXPECT_EQ(Text(c.edit), c.shown);
    }
    SOUI::SClipboard::Install(nullptr);
}

TEST_F(SPartMoudleImageControllerTest, StepButtonsStayWithinOneToTheirMaximum) {
    Page();
    Type(L"edit_cmpsPixelWidth", L"2");
    W(L"btn_PixelWidth_down")->FireCommand();
    EXPECT_EQ(Text(L"edit_cmpsPixelWidth"), L"1");
    EXPECT_EQ(Working().pixelWidth, 1);
    // Down at 1 stays 1: a 0 would make every conversion fail.
    W(L"btn_PixelWidth_down")->FireCommand();
    EXPECT_EQ(Text(L"edit_cmpsPixelWidth"), L"1");
    EXPECT_EQ(Working().pixelWidth, 1);
    EXPECT_TRUE(W(L"btn_PixelWidth_down")->IsDisabled());
    EXPECT_FALSE(W(L"btn_PixelWidth_up")->IsDisabled());

    Type(L"edit_cmpsValRatio", L"99");
    W(L"btn_ValRatio_up")->FireCommand();
    EXPECT_EQ(Text(L"edit_cmpsValRatio"), L"100");
    EXPECT_TRUE(W(L"btn_ValRatio_up")->IsDisabled());
    W(L"btn_ValRatio_up")->FireCommand();
    EXPECT_EQ(Text(L"edit_cmpsValRatio"), L"100");
    EXPECT_EQ(Working().ratioQuality, 100);
    W(L"btn_SizeRatio_down")->FireCommand();
    EXPECT_EQ(Text(L"edit_cmpsSizeRatio"), L"99");
    EXPECT_EQ(RatioPercent(Working().ratioSize), 99);
}

TEST_F(SPartMoudleImageControllerTest, TargetSizesAreCappedInMegabytesAndShownInTheirUnit) {
    Page();
    W(L"radio_cmpsSize")->FireCommand();
    EXPECT_TRUE(W(L"wnd_cmpsSize")->IsVisible());
    SOUI::SComboBoxEx* unit = Page().FindChildComboBoxEx(L"cbbx_size_unit");
    Type(L"edit_cmpsSize", L"5000");
    EXPECT_EQ(Working().fileSize, 5000u * 1024u);
    // Switching the unit to MB caps the same text at 4095.
    unit->SetCurSel(1);
    EXPECT_EQ(Text(L"edit_cmpsSize"), L"4095");
    EXPECT_EQ(Working().fileSize, 4095u * 1048576u);
    Type(L"edit_cmpsSize", L"5000");
    EXPECT_EQ(Text(L"edit_cmpsSize"), L"4095");
    EXPECT_EQ(Working().fileSize, 4095u * 1048576u);

    const struct {
        uint32_t bytes;
        const wchar_t* text;
        int unit;
    } kShown[] = {{1048576, L"1", 1}, {1048575, L"1024", 0}, {4095u * 1048576u, L"4095", 1}, {204800, L"200", 0}};
    for (const auto& c : kShown) {
        SCOPED_TRACE(c.bytes);
        Working().fileSize = c.bytes;
        Page().ApplySettingsToControls(Working());
        EXPECT_EQ(Text(L"edit_cmpsSize"), c.text);
        EXPECT_EQ(unit->GetCurSel(), c.unit);
        EXPECT_EQ(Working().fileSize, c.bytes);  // drawing it stores nothing
    }
}

// Only the user's picks in cbx_outdir (its "changing" event) move the output choice; "自定义目录"
// asks the main window for the picker, whose folder becomes the working and stored folder and
// whose cancel returns the combo to the choice before.
TEST_F(SPartMoudleImageControllerTest, TheOutputFolderFollowsTheUsersPicksAndThePicker) {
    Page();
    SOUI::SComboBoxEx* combo = Page().FindChildComboBoxEx(L"cbx_outdir");
    ASSERT_NE(combo, nullptr);
    const auto pick = [&](int index) {
        SOUI::EventCBSelChanging changing(combo);
        changing.nOldSel = combo->GetCurSel();
        changing.nNewSel = index;
        combo->SetCurSel(index);
        combo->FireEvent(changing);
        win32::PumpPending();  // 1233 goes through the main window to the page
    };
    testing_support::TempDir dir;
    testing_support::ScopedScriptedFileDialog dialog;
    GlobalSetting::Instance().doneCreatDir = false;
    const SStringW before = Working().dir;

    pick(0);
    EXPECT_EQ(Working().outputType, 1);
    EXPECT_FALSE(W(L"btn_opendir")->IsDisabled());
    pick(1);
    EXPECT_EQ(Working().outputType, 0);
    EXPECT_TRUE(W(L"btn_opendir")->IsDisabled());
    // A selection the program makes is not the user's pick.
    combo->SetCurSel(0);
    EXPECT_EQ(Working().outputType, 0);
    combo->SetCurSel(1);

    dialog.script().cancel = true;
    pick(2);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(Working().outputType, 0);
    EXPECT_EQ(Working().dir, before);

    dialog.script().cancel = false;
    dialog.script().paths = {dir.Wide() + L"/名 100%"};
    pick(2);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(Working().outputType, 1);
    EXPECT_EQ(Working().dir, SStringW(dir.Wide() + L"/名 100%/"));
    EXPECT_EQ(CiBllMain::Instance().fileArgs.stored.dir, Working().dir);
    EXPECT_FALSE(W(L"btn_opendir")->IsDisabled());
    SOUI::SStringW tip;
    combo->GetAttribute(L"tip", &tip);
    EXPECT_EQ(tip, SOUI::SStringW((dir.Wide() + L"/名 100%/").c_str()));
    EXPECT_TRUE(dialog.script().options & FOS_PICKFOLDERS);
}

TEST_F(SPartMoudleImageControllerTest, RowsShowTheirImageAndOutcomeInTheListsWidgets) {
    Page();
    // A row panel of the list's own template.
    pugi::xml_document doc;
    ASSERT_TRUE(App().LoadXmlDocument(doc, L"part_image_list", L"layout"));
    pugi::xml_node tmpl = doc.select_node("//template").node();
    ASSERT_TRUE(tmpl);
    auto* panel = new SOUI::SWindow();  // the page's window tree owns it
    W(L"win_image_dropall")->InsertChild(panel);
    panel->CreateChildren(tmpl);

    CiImageItem item;
    item.path = L"/in/名 字 %s.jpg";
    item.fileName = L"名 字 %s.jpg";
    item.sizeText = L"18.77KB";
    item.dimensionText = L"800*600";
    const auto text = [&](const wchar_t* name) { return panel->FindChildByName(name, -1)->GetWindowText().str(); };
    const auto shown = [&](const wchar_t* name) { return panel->FindChildByName(name, -1)->IsVisible(); };
    const auto enabled = [&](const wchar_t* name) { return !panel->FindChildByName(name, -1)->IsDisabled(); };

    const struct {
        const char* name;
        int result;
        int progress;
        const wchar_t* status;
        bool icon, bar, open, remove;
    } kCases[] = {
        {"loaded", CiImageItem::kNoOutcome, 0, L"待处理", false, false, false, true},
        {"converting", CiImageItem::kPending, 37, L"37 %", false, true, false, false},
        {"succeeded", CiImageItem::kSucceeded, 100, L"100 %", true, true, true, true},
        {"failed", CiImageItem::kFailed, 60, L"失败", true, true, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        item.result = c.result;
        item.progress->store(c.progress);
        item.outputSize = c.result == CiImageItem::kSucceeded ? 1600 : 0;
        item.outputSizeText = L"1.5 KB";
        item.errorCode = 3;
        item.errorText = L"Read failed";
        Page().GetAdapter()->FillRow(panel, item);
        EXPECT_EQ(text(L"imgname"), item.fileName.str());
        EXPECT_EQ(text(L"imgsize"), L"18.77KB");
        EXPECT_EQ(text(L"imgresolute"), L"800*600");
        EXPECT_EQ(text(L"zipsize"), c.result == CiImageItem::kSucceeded ? L"1.5 KB" : L" --");
        EXPECT_EQ(text(L"item_txt_status"), c.status);
        EXPECT_EQ(shown(L"img_state"), c.icon);
        EXPECT_EQ(shown(L"win_imgprogress"), c.bar);
        EXPECT_EQ(enabled(L"btn_lvopenfiledir"), c.open);
        EXPECT_EQ(enabled(L"btn_lvremove"), c.remove);
        EXPECT_EQ(panel->FindChildByName(L"winStatus", -1)->GetToolTipText().str(),
                  c.result == CiImageItem::kFailed ? L"错误代码：3\r\n错误信息：Read failed" : L"");
    }
    // An image whose facts are missing shows placeholders rather than empty cells.
    Page().GetAdapter()->FillRow(panel, CiImageItem());
    EXPECT_EQ(text(L"imgname"), L"无");
    EXPECT_EQ(text(L"imgsize"), L"loading...");
    EXPECT_EQ(text(L"imgresolute"), L"loading...");

    EXPECT_EQ(Page().GetAdapter()->GetColumnName(0), L"col0");
    EXPECT_EQ(Page().GetAdapter()->GetColumnName(5), L"col5");
    CiAdapterList unbound(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(unbound.getCount(), 0);
    SOUI::SelectionList selection{0};
    EXPECT_FALSE(unbound.MoveItems(1, selection));
}

TEST_F(SPartMoudleImageControllerTest, TheTotalCountsQueuedAndFinishedRowsWithAFailureAsComplete) {
    Page();
    CiImageList& list = CiBllMain::Instance().taskMgr.items;
    const struct {
        const wchar_t* path;
        int result;
        int progress;
    } kRows[] = {{L"/in/a.png", CiImageItem::kSucceeded, 100},
                 {L"/in/b.png", CiImageItem::kFailed, 10},
                 {L"/in/c.png", CiImageItem::kPending, 40},
                 {L"/in/d.png", CiImageItem::kNoOutcome, 0}};
    for (const auto& r : kRows) {
        CiImageItem item;
        item.path = r.path;
        item.fileName = r.path;
        item.result = r.result;
        item.progress->store(r.progress);
        list.Put(item);
    }
    Page().UpdateProgress();
    EXPECT_EQ(Text(L"txtTotalStatus"), L"80% 2/3");
    EXPECT_EQ(Page().FindChildProgress(L"proTotalProgress")->GetValue(), 80);
    Page().UpdateListUi();
    EXPECT_TRUE(W(L"divFileList")->IsVisible());
    EXPECT_FALSE(W(L"btnDropfile")->IsVisible());
    EXPECT_FALSE(W(L"winImageRight")->IsDisabled(TRUE));

    list.RemoveAllItems();
    Page().UpdateProgress();
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务");
    EXPECT_EQ(Page().FindChildProgress(L"proTotalProgress")->GetValue(), 0);
}

// After a run the total follows the list: emptied, it has no task; a row removed leaves it.
TEST_F(SPartMoudleImageControllerTest, TheTotalFollowsTheListAfterARun) {
    Page();
    CiImageList& list = CiBllMain::Instance().taskMgr.items;
    for (const wchar_t* path : {L"/in/a.png", L"/in/b.png", L"/in/c.png"}) {
        CiImageItem item;
        item.path = path;
        item.fileName = path;
        item.result = CiImageItem::kSucceeded;
        item.progress->store(100);
        list.Put(item);
    }
    Page().UpdateListUi();
    Page().OnTimer(SPartMoudleImageController::kProgressTimer);  // the last tick: the timer rests
    EXPECT_EQ(Text(L"txtTotalStatus"), L"100% 3/3");
    boxAnswer = 1;
    ASSERT_TRUE(Page().RemoveItem(2));
    EXPECT_EQ(Text(L"txtTotalStatus"), L"100% 2/2") << "a row was removed";
    W(L"btnEmpty")->FireCommand();
    ASSERT_EQ(list.Count(), 0);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"无转换任务") << "the list was emptied";
}

// Every page hears timer 99; the tick it sends reaches the image page only while it is current.
TEST_F(SPartMoudleImageControllerTest, TheProgressTickReachesThePageOnlyWhileItIsCurrent) {
    Page();
    CiImageList& list = CiBllMain::Instance().taskMgr.items;
    const auto put = [&](const wchar_t* path, int progress) {
        CiImageItem item;
        item.path = path;
        item.fileName = path;
        item.result = CiImageItem::kPending;
        item.progress->store(progress);
        list.Put(item);
    };
    put(L"/in/a.png", 40);
    Page().OnTimer(SPartMoudleImageController::kProgressTimer);
    EXPECT_EQ(Text(L"txtTotalStatus"), L"40% 0/1");
    Page().OnTimer(SPartMoudleImageController::kProgressTimer + 1);  // not ours
    EXPECT_EQ(Text(L"txtTotalStatus"), L"40% 0/1");

    boxAnswer = 1;  // switching empties the list
    ASSERT_TRUE(Registry().SwitchTo(CModuleRegistry::kPdfCompress));
    win32::PumpPending();
    put(L"/in/b.png", 70);
    page->OnTimer(SPartMoudleImageController::kProgressTimer);
    EXPECT_EQ(page->FindChildByName(L"txtTotalStatus")->GetWindowText().str(), L"40% 0/1");
}

// Timer 99 ticks while images convert and rests once nothing does, on whichever page is
// current; rows that come, a start and the page's return wake it.
TEST_F(SPartMoudleImageControllerTest, TheProgressTimerRestsWhileNothingConverts) {
    Page();
    const auto runs = [&] {
        return TimerRuns(SPartMoudleImageController::kProgressTimer, SPartMoudleImageController::kProgressTimerMs);
    };
    ASSERT_TRUE(runs()) << "from the page's first show";
    Page().OnTimer(SPartMoudleImageController::kProgressTimer);
    EXPECT_FALSE(runs()) << "nothing converts";

    Page().UpdateListUi();  // rows came
    EXPECT_TRUE(runs());
    CiBllMain::Instance().AddState(CiBllMain::BLL_CONVERTING);
    Page().OnTimer(SPartMoudleImageController::kProgressTimer);
    EXPECT_TRUE(runs()) << "images convert";
    CiBllMain::Instance().RemoveState(CiBllMain::BLL_CONVERTING);

    boxAnswer = 1;
    ASSERT_TRUE(Registry().SwitchTo(CModuleRegistry::kPdfCompress));
    win32::PumpPending();
    page->OnTimer(SPartMoudleImageController::kProgressTimer);
    EXPECT_FALSE(runs()) << "on another page";
    ASSERT_TRUE(Registry().SwitchTo(CModuleRegistry::kImageCompress));
    win32::PumpPending();
    EXPECT_TRUE(runs()) << "back on the image page";
}

// A page that is left hears no tick of its timer (the main window hands them to the current
// page), so the timer rests as the page goes, whatever it was doing, and wakes when it comes back.
// A launch for another page first asks the image page to let go, then loads that page while the
// image page is still current (the notices of rows that come reach the current page), and only
// then switches: the page that was let go is not woken by them, or its timer would wake the
// program for good.
TEST_F(SPartMoudleImageControllerTest, TheProgressTimerRestsWhileThePageIsLeft) {
    Page();
    const HWND main = Main()->GetHwnd();
    const auto runs = [&] {
        return TimerRuns(SPartMoudleImageController::kProgressTimer, SPartMoudleImageController::kProgressTimerMs);
    };
    ASSERT_TRUE(runs()) << "from the page's first show";
    const struct {
        int target;
        bool byLaunch;
    } kCases[] = {{CModuleRegistry::kPdfCompress, false},
                  {CModuleRegistry::kHomeId, false},
                  {CModuleRegistry::kPdfCompress, true},
                  {CModuleRegistry::kHomeId, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.target << (c.byLaunch ? " by a launch" : ""));
        boxAnswer = 1;  // "切换将清空当前列表文件…": 确定
        if (c.byLaunch) {
            CiImageItem item;
            item.path = L"/in/a.png";
            item.fileName = item.path;
            CiBllMain::Instance().taskMgr.items.Put(item);
            Page().UpdateListUi();
            Page().OnTimer(SPartMoudleImageController::kProgressTimer);  // the batch is over: it rests
            ASSERT_FALSE(runs());
            ASSERT_TRUE(LeaveCurrentPageFor(&Registry(), c.target));
            ::SendMessageW(main, SDlgMain::kMsgFileLoaded, 0, 0);
        }
        ASSERT_TRUE(Registry().SwitchTo(c.target));
        win32::PumpPending();
        ::SendMessageW(main, WM_TIMER, SPartMoudleImageController::kProgressTimer, 0);
        EXPECT_FALSE(runs()) << "the page was left";
        ASSERT_TRUE(Registry().SwitchTo(CModuleRegistry::kImageCompress));
        win32::PumpPending();
        EXPECT_TRUE(runs()) << "back on the image page";
    }
}

TEST_F(SPartMoudleImageControllerTest, ADropWithoutAFileListOnlyShowsItsTip) {
    Page();
    boxes.clear();
    Page().OnDrop(nullptr);
    EXPECT_EQ(boxes, std::vector<std::wstring>{kTipBox});
    EXPECT_EQ(CiBllMain::Instance().taskMgr.items.Count(), 0);
}

// Closing while images convert: the page's stop says "later", the workers are cancelled, and
// once the pool is idle the page saves, empties the cache and the list, approves the close and
// asks for it again.
// While a row converts the panel's settings are locked, its start button offers the cancel and
// stays usable, and the page counts as converting; the run's end gives everything back.
TEST_F(SPartMoudleImageControllerTest, ARunLocksTheSettingsButNotTheStartButton) {
    HeldConverters held;
    Page();
    CiBllMain& bll = CiBllMain::Instance();
    CiImageItem item;
    item.path = L"/in/a.png";
    bll.taskMgr.items.Put(item);
    Page().UpdateListUi();
    SOUI::SWindow* settings = W(L"winImageRight")->GetChild(1);
    SOUI::SWindow* start = W(L"btn_img_convert");
    boxAnswer = 2;

    ASSERT_EQ(bll.StartItem(0, item.path, CiImageItem::kReady), CiImageItem::kQueued);
    EXPECT_TRUE(settings->IsDisabled(TRUE));
    EXPECT_FALSE(start->IsDisabled(TRUE));
    EXPECT_EQ(Text(L"btn_img_convert"), L"取消压缩");
    EXPECT_TRUE(Page().IsConverting());
    held.release.Set();
    {
        testing_support::LoopWatchdog watchdog;
        MSG msg{};
        while (bll.HasState(CiBllMain::BLL_CONVERTING) && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    }
    EXPECT_FALSE(settings->IsDisabled(TRUE));
    EXPECT_EQ(Text(L"btn_img_convert"), L"批量压缩");
    EXPECT_FALSE(Page().IsConverting());
}

TEST_F(SPartMoudleImageControllerTest, ClosingWhileImagesConvertClosesOnceThePoolIsIdle) {
    namespace fs = std::filesystem;
    HeldConverters held;
    Page();
    CiBllMain& bll = CiBllMain::Instance();
    testing_support::TempDir out;
    const std::string cache = ToUtf8(GetImgCompressCacheDir().str());
    fs::create_directories(cache);
    std::ofstream(cache + "/magick-leftover") << "x";
    for (const wchar_t* path : {L"/in/a.png", L"/in/b.png"}) {
        CiImageItem item;
        item.path = path;
        bll.taskMgr.items.Put(item);
    }
    ImgConvertParam param;
    param.outputDir = SStringW(out.Wide());
    param.createSubFolder = false;
    bll.taskMgr.SetMaxWorkers(2);
    for (int i = 0; i < 2; ++i) bll.taskMgr.CreateConvertTask(bll.taskMgr.items.GetAt(i), param, Main()->GetHwnd());
    while (held.reading.load() < 2) std::this_thread::yield();

    EXPECT_FALSE(Page().StopBeforeExit());
    EXPECT_FALSE(Page().exitApproved);
    Working().pixelWidth = 321;
    held.release.Set();
    {
        testing_support::LoopWatchdog watchdog;
        MSG msg{};
        while (!Page().exitApproved && GetMessageW(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_CLOSE) continue;  // the test keeps its window
            DispatchMessageW(&msg);
        }
    }
    EXPECT_TRUE(Page().exitApproved);
    MSG close{};
    EXPECT_TRUE(PeekMessageW(&close, Main()->GetHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(bll.taskMgr.items.Count(), 0);
    EXPECT_FALSE(fs::exists(cache + "/magick-leftover"));
    EXPECT_EQ(bll.fileArgs.stored.pixelWidth, 321);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace
