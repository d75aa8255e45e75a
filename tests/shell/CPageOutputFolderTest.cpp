#include "CPageOutputFolder.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SDropDownWnd.h"
#include "SMgrTooltip.h"
#include "STooltipBase.h"
#include "ScriptedFileDialog.h"
#include "TempDir.h"
#include "WindowTextFit.h"

namespace {

using shell_testing::MainWindowFixture;
using testing_support::ScopedScriptedFileDialog;

// The page's combo and button, laid into the main window's tree.
class CPageOutputFolderTest : public MainWindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Main()->GetRoot()->CreateChildrenFromXml(
            L"<comboboxEx name='cbx_outdir' pos='10,10' size='400,28'><listStyle itemHeight='28'/>"
            L"<items><item text='软件路径'/><item text='与源文件目录相同'/><item text='自定义目录'/></items>"
            L"</comboboxEx><imgbtn name='btn_opendir' pos='420,10' size='28,28'/>"));
        combo = Main()->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_outdir");
        button = Main()->FindChildByName(L"btn_opendir");
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(button, nullptr);
        Main()->UpdateLayout();
        combo->SetCurSel(0);
        if (!AttachesHelper()) return;
        helper.outputFolder = L"/data/out/";
        helper.Attach(combo, button, Main()->GetHwnd());
        helper.RefreshOutputDirCombo();
    }
    virtual bool AttachesHelper() const { return true; }
    // A second box as the pages lay theirs out, below the fixture's.
    SOUI::SComboBoxEx* AddPageBox() {
        if (!Main()->GetRoot()->CreateChildrenFromXml(
                L"<comboboxEx name='page' pos='10,50' size='238,28' font='size:13' padding='8,0,8,0'>"
                L"<listStyle itemHeight='28'/><items><item text='软件路径'/><item text='与源文件目录相同'/>"
                L"<item text='自定义目录'/></items></comboboxEx>")) {
            return nullptr;
        }
        Main()->UpdateLayout();
        return Main()->FindChildByName2<SOUI::SComboBoxEx>(L"page");
    }
    SOUI::SStringW Tip() const {
        SOUI::SStringW tip;
        combo->GetAttribute(L"tip", &tip);
        return tip;
    }
    bool ChoosePosted() {
        MSG msg{};
        return PeekMessageW(&msg, Main()->GetHwnd(), CPageOutputFolder::kMsgChooseOutputDir,
                            CPageOutputFolder::kMsgChooseOutputDir, PM_REMOVE) != FALSE;
    }

    int outputMode = 0;
    CPageOutputFolder helper{outputMode};
    SOUI::SComboBoxEx* combo = nullptr;
    SOUI::SWindow* button = nullptr;
};

TEST_F(CPageOutputFolderTest, SelectionDecidesWhereOutputGoes) {
    EXPECT_EQ(combo->GetLBText(0), L"/data/out/");
    EXPECT_EQ(Tip(), L"/data/out/");
    combo->SetCurSel(1);
    EXPECT_EQ(helper.useCustomFolder, 0);
    EXPECT_EQ(outputMode, 1);
    EXPECT_TRUE(button->IsDisabled());
    EXPECT_EQ(Tip(), L"");
    combo->SetCurSel(0);
    EXPECT_EQ(helper.useCustomFolder, 1);
    EXPECT_EQ(outputMode, 0);
    EXPECT_FALSE(button->IsDisabled());
    EXPECT_EQ(Tip(), L"/data/out/");
    EXPECT_FALSE(ChoosePosted());
    combo->SetCurSel(2);
    EXPECT_TRUE(ChoosePosted());
}

TEST_F(CPageOutputFolderTest, CancelledPickerReturnsToWhatWasChosenBefore) {
    const ScopedScriptedFileDialog dialog;
    dialog.script().cancel = true;
    for (int before : {0, 1}) {
        SCOPED_TRACE(before);
        combo->SetCurSel(before);
        combo->SetCurSel(2);
        helper.ChooseCustomOutputDir();
        EXPECT_EQ(combo->GetCurSel(), before);
        EXPECT_EQ(outputMode, before);
        EXPECT_EQ(helper.outputFolder, L"/data/out/");
    }
}

TEST_F(CPageOutputFolderTest, ChosenFolderBecomesTheCustomFolderWithTheProductSubFolderShown) {
    testing_support::TempDir dir;
    const ScopedScriptedFileDialog dialog;
    dialog.script().paths = {dir.Wide()};
    GlobalSetting::Instance().doneCreatDir = true;
    combo->SetCurSel(1);
    helper.ChooseCustomOutputDir();
    EXPECT_EQ(helper.outputFolder, dir.Wide(true));
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(outputMode, 0);
    EXPECT_EQ(helper.useCustomFolder, 1);
    EXPECT_EQ(Tip(), SOUI::SStringW((dir.Wide(true) + L"PelloraRODiver/").c_str()));
    EXPECT_TRUE(dialog.script().options & FOS_PICKFOLDERS);
}

// What the main window's tooltip holds once the mouse rests on `w` (near its top left corner:
// the fixture lays the combo at the foot of the window, partly outside).
SOUI::SStringW HoverTip(SDlgMain* main, SOUI::SWindow* w) {
    const SOUI::CRect rc = w->GetWindowRect();
    const SOUI::CPoint at(rc.left + 20, rc.top + 2);
    PostMessageW(main->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageW(main->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 1, at.y));
    win32::PumpPending();
    const auto* manager = dynamic_cast<SOUI::SMgrTooltip*>(main->GetToolTip());
    const auto* tip = manager != nullptr ? dynamic_cast<const SOUI::STooltipBase*>(manager->GetToolTipFor(w->GetSwnd())) : nullptr;
    if (tip == nullptr) tip = dynamic_cast<const SOUI::STooltipBase*>(main->GetToolTip());
    return tip != nullptr ? tip->GetTipText() : SOUI::SStringW(L"<no tooltip>");
}

TEST_F(CPageOutputFolderTest, TooWideFolderIsShortenedInTheMiddleButWholeInTheTip) {
    helper.outputFolder = L"/" + std::wstring(200, L'a') + L"/end/";
    helper.RefreshOutputDirCombo();
    const std::wstring shown = combo->GetLBText(0).str();
    EXPECT_NE(shown.find(L"..."), std::wstring::npos);
    EXPECT_EQ(shown.substr(shown.size() - 4), L"end/");
    EXPECT_EQ(Tip().str(), helper.outputFolder);
    EXPECT_EQ(HoverTip(Main(), combo).str(), helper.outputFolder);
}

// Two folders that end in the same sub-folder name stay apart when shortened: the folders
// before the last names go first, then the product sub-folder's name, so the names that tell
// them apart stay whole; the text fits the box's text area, on the page's own box too.
TEST_F(CPageOutputFolderTest, ShortenedFoldersKeepTheirOwnLastNames) {
    SOUI::SComboBoxEx* narrow = AddPageBox();
    ASSERT_NE(narrow, nullptr);
    const std::wstring deep = L"/home/" + std::wstring(60, L'a');
    const struct {
        std::wstring folder;
        std::wstring ownNames;
    } kFolders[] = {{deep + L"/b/photos/PelloraRODiver/", L"/photos/PelloraRODiver/"},
                    {deep + L"/y/scans/PelloraRODiver/", L"/scans/PelloraRODiver/"}};
    int narrowMode = 0;
    CPageOutputFolder narrowOutput{narrowMode};
    narrowOutput.Attach(narrow, nullptr, Main()->GetHwnd());
    const std::pair<SOUI::SComboBoxEx*, CPageOutputFolder*> kBoxes[] = {{combo, &helper}, {narrow, &narrowOutput}};
    for (bool subFolder : {true, false}) {
        GlobalSetting::Instance().doneCreatDir = subFolder;
        for (const auto& [box, output] : kBoxes) {
            SCOPED_TRACE(testing::Message() << "sub-folder " << subFolder << ", box " << box->GetName().str().c_str());
            std::vector<std::wstring> shown;
            for (const auto& f : kFolders) {
                output->outputFolder = f.folder;
                output->RefreshOutputDirCombo();
                const std::wstring text = box->GetLBText(0).str();
                shown.push_back(text);
                EXPECT_NE(text.find(f.ownNames), std::wstring::npos) << text;
                EXPECT_NE(text.find(L"..."), std::wstring::npos) << text;
                EXPECT_LE(SOUI::MeasureWindowText(box, SOUI::SStringW(text.c_str())).cx, box->GetTextRect().Width())
                    << text;
            }
            EXPECT_NE(shown[0], shown[1]);
        }
    }
}

// Whether `shown` is `whole` with each "..." standing for some of it: the pieces between the
// dots appear in order, the first at its start, the last at its end, with something between.
bool DotsStandOnlyForCuts(const std::wstring& shown, const std::wstring& whole) {
    std::vector<std::wstring> pieces;
    for (size_t from = 0;;) {
        const size_t dots = shown.find(L"...", from);
        pieces.push_back(shown.substr(from, dots == std::wstring::npos ? std::wstring::npos : dots - from));
        if (dots == std::wstring::npos) break;
        from = dots + 3;
    }
    if (pieces.size() == 1) return shown == whole;
    if (whole.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
    size_t at = pieces.front().size();
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        const size_t found = whole.find(pieces[i], at + 1);
        if (found == std::wstring::npos) return false;
        at = found + pieces[i].size();
    }
    const std::wstring& last = pieces.back();
    return whole.size() >= at + 1 + last.size() && whole.compare(whole.size() - last.size(), last.size(), last) == 0;
}

bool FitsBox(SOUI::SComboBoxEx* box, const std::wstring& text) {
    return SOUI::MeasureWindowText(box, SOUI::SStringW(text.c_str())).cx <= box->GetTextRect().Width();
}

// A folder `before` + letters + `after` as wide as still fits `box` with "..." after it but no
// longer with ".../": there, dots that stand for nothing would fit where the sub-folder's would not.
std::wstring FolderAtTheDotsWidth(SOUI::SComboBoxEx* box, const std::wstring& before, const std::wstring& after) {
    for (int wide = 0; wide < 200; ++wide) {
        for (int narrow = 0; narrow < 8; ++narrow) {
            const std::wstring folder = before + std::wstring(wide, L'a') + std::wstring(narrow, L'i') + after;
            if (FitsBox(box, folder + L"...") && !FitsBox(box, folder + L".../")) return folder;
        }
    }
    return L"";
}

// The page's box shows a folder whole when it fits, with or without the product sub-folder, and
// "..." only where something was cut: the folder's own names stay whole while the folder fits.
TEST_F(CPageOutputFolderTest, DotsStandOnlyForWhatIsCut) {
    SOUI::SComboBoxEx* page = AddPageBox();
    ASSERT_NE(page, nullptr);
    int pageMode = 0;
    CPageOutputFolder output{pageMode};
    output.Attach(page, nullptr, Main()->GetHwnd());
    std::vector<std::wstring> kFolders = {L"/data/out/tiny/",
                                          L"/data/e2e/out/tiny/",
                                          L"/tmp/pellora-e2e/out/pdf-mid/",
                                          L"/home/someone/Documents/out/pdf-mid/",
                                          L"/srv/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/",
                                          L"/home/" + std::wstring(40, L'a') + L"/tiny/",
                                          L"/aaaaaaaaaaaaaaaaaaaaaa/"};
    // Folders of one name, and ones whose first name is narrower than the dots, at the width
    // where the folder fits but its sub-folder's dots do not.
    for (const auto& [before, after] : {std::pair{L"/", L"/"}, std::pair{L"/i/", L"/"}, std::pair{L"/i/", L"/tiny/"}}) {
        kFolders.push_back(FolderAtTheDotsWidth(page, before, after));
        ASSERT_FALSE(kFolders.back().empty()) << "no folder of that width: " << before;
    }
    for (bool subFolder : {true, false}) {
        GlobalSetting::Instance().doneCreatDir = subFolder;
        for (const std::wstring& folder : kFolders) {
            SCOPED_TRACE(testing::Message() << "sub-folder " << subFolder << ": " << folder);
            output.outputFolder = folder;
            output.RefreshOutputDirCombo();
            const std::wstring whole = subFolder ? folder + L"PelloraRODiver/" : folder;
            const std::wstring text = page->GetLBText(0).str();
            // The sub-folder's name may also give way without dots.
            EXPECT_TRUE(DotsStandOnlyForCuts(text, whole) || DotsStandOnlyForCuts(text, folder)) << text;
            EXPECT_LE(SOUI::MeasureWindowText(page, SOUI::SStringW(text.c_str())).cx, page->GetTextRect().Width());
            if (SOUI::MeasureWindowText(page, SOUI::SStringW(whole.c_str())).cx <= page->GetTextRect().Width()) {
                EXPECT_EQ(text, whole);
            }
            // A folder that fits whole stays whole; only the sub-folder's name gives way. A folder
            // of one name has no others to give way first.
            const bool oneName = folder.find(L'/', 1) + 1 == folder.size();
            if (FitsBox(page, folder + L".../") || (oneName && FitsBox(page, folder))) {
                EXPECT_EQ(text.compare(0, folder.size(), folder), 0) << text;
            }
        }
    }
}

// What the open drop-down's tooltip holds once the mouse rests on `row` of its list.
SOUI::SStringW DropDownRowTip(SOUI::SComboBoxEx* combo, int row) {
    SOUI::SDropDownWnd* drop = combo->GetDropDownWnd();
    if (drop == nullptr) return L"<no drop-down>";
    const int rowHeight = combo->GetListBox()->GetItemHeight();
    const SOUI::CPoint at(20, row * rowHeight + rowHeight / 2);
    PostMessageW(drop->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageW(drop->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 1, at.y));
    win32::PumpPending();
    const auto* manager = dynamic_cast<SOUI::SMgrTooltip*>(drop->GetToolTip());
    const auto* tip = manager != nullptr ? dynamic_cast<const SOUI::STooltipBase*>(manager->GetDefaultToolTip()) : nullptr;
    return tip != nullptr ? tip->GetTipText() : SOUI::SStringW(L"<no tooltip>");
}

// Inside the open drop-down the custom row shows the whole folder as its tip too, whichever
// row is selected; the other rows show their own text.
TEST_F(CPageOutputFolderTest, TheOpenDropDownsCustomRowTipIsTheWholeFolder) {
    helper.outputFolder = L"/" + std::wstring(200, L'c') + L"/end/";
    helper.RefreshOutputDirCombo();
    ASSERT_NE(combo->GetLBText(0).str(), helper.outputFolder);  // shortened in the row
    for (int selected : {CPageOutputFolder::kItemCustom, CPageOutputFolder::kItemNextToSource}) {
        SCOPED_TRACE(selected);
        combo->SetCurSel(selected);
        combo->DropDown();
        const struct {
            int row;
            std::wstring tip;
        } kRows[] = {{CPageOutputFolder::kItemCustom, helper.outputFolder},
                     {CPageOutputFolder::kItemNextToSource, L"与源文件目录相同"},
                     {CPageOutputFolder::kItemCustom, helper.outputFolder}};
        for (const auto& r : kRows) {
            SCOPED_TRACE(r.row);
            EXPECT_EQ(DropDownRowTip(combo, r.row).str(), r.tip);
        }
        combo->CloseUp();
    }
}

// The combo as a page binds it: only the user's picks are its business.
class CPageOutputFolderOnAPageTest : public CPageOutputFolderTest {
protected:
    bool AttachesHelper() const override { return false; }
};

// Pages listen for the user's picks only and select rows themselves too (on entering a page,
// after a start changed the folder): the tip follows whatever row is shown.
TEST_F(CPageOutputFolderOnAPageTest, TheTipFollowsSelectionsThePageMakesItself) {
    int pageMode = 1;
    CPageOutputFolder pageHelper{pageMode};
    pageHelper.outputFolder = L"/data/" + std::wstring(120, L'b') + L"/second/";
    pageHelper.Attach(combo, button, Main()->GetHwnd(), SOUI::EVT_CB_SELCHANGING);
    const struct {
        int row;
        std::wstring tip;
    } kSteps[] = {
        {CPageOutputFolder::kItemNextToSource, L""},
        {CPageOutputFolder::kItemCustom, pageHelper.outputFolder},
        {CPageOutputFolder::kItemNextToSource, L""},
        {CPageOutputFolder::kItemCustom, pageHelper.outputFolder},
    };
    combo->SetCurSel(CPageOutputFolder::kItemNextToSource);
    pageHelper.RefreshOutputDirCombo();
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.row);
        combo->SetCurSel(step.row);
        EXPECT_EQ(Tip().str(), step.tip);
        EXPECT_EQ(HoverTip(Main(), combo).str(), step.tip);
    }
}

}  // namespace
