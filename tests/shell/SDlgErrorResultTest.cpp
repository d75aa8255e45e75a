/*
 * Checks the error result dialog's rows, texts, end codes and buttons without real input. A map
 * from reason to files becomes a flat list of heading and file rows, which the tests read back
 * either from BuildRows or from the list's item panels. Most of the work happens in a modal hook
 * that runs inside DoModal: it lays the dialog out, inspects or clicks it, and returns an end
 * code, or nothing when posted input is to end the dialog. Results are copied into locals there
 * and compared once DoModal is back.
 */
#include "SDlgErrorResult.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CPluginLibrary.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SItemPanel.h"
#include "SListView.h"
#include "SDlgWke.h"
#include "TempDir.h"
#include "TestWindow.h"

using SOUI::LVAdapterErrorResultData;
using SOUI::SDlgErrorResult;
using SOUI::SHostDialog;
using SOUI::SStringW;

namespace {

using Row = LVAdapterErrorResultData::Row;
using Inside = std::function<std::optional<INT_PTR>(SDlgErrorResult&)>;

// Three reasons given out of order: the map sorts them by reason text.
FailureMap ThreeReasons() {
    // By first character the sorted order is 不 (U+4E0D), 文 (U+6587), 重 (U+91CD), so the three-file
    // reason leads and the one inserted first comes last. That makes 8 rows: 3 headings and 5
    // files.
    FailureMap failures;
    failures[L"重复文件"] = {L"/home/用户/a.pdf"};
    failures[L"不支持的格式"] = {L"/home/用户/b.txt", L"/home/用户/c.doc", L"/home/用户/d.xls"};
    failures[L"文件无法读取"] = {L"/home/用户/e.pdf"};
    return failures;
}

// Loads the global UI resources around each test and runs dialogs over a plain owner window. The
// hook is process-wide state, so the destructor clears it before the resources go; otherwise a
// later test's dialog would call into a finished one.
class SDlgErrorResultTest : public ::testing::Test {
protected:
    SDlgErrorResultTest() { SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default"); }
    ~SDlgErrorResultTest() override {
        SHostDialog::SetModalHook(nullptr);
        SOUI::ReleaseGlobalUiResources(m_resources);
    }

    // Installs a hook that lays out `dlg` and hands it to `inside`, then blocks in DoModal until
    // the dialog ends. The hook captures both arguments by reference and stays installed after the
    // return, so another dialog needs its own Run or hook first. The layout update comes before
    // `inside` because clicks and row panels depend on final positions.
    INT_PTR Run(SDlgErrorResult& dlg, const Inside& inside) {
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) {
            dlg.UpdateLayout();
            return inside(dlg);
        });
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(m_owner.Handle());
    }
    // Posts the mouse messages instead of sending them: they wait in the queue until the hook has
    // returned and the modal loop takes them, as it would a user's click. The centre point is read
    // at once, so the layout must already be done.
    static void ClickOn(SDlgErrorResult& d, const wchar_t* name) {
        const SOUI::CPoint pt = d.FindChildByName(name)->GetWindowRect().CenterPoint();
        d.PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        d.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        d.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
    static std::wstring Text(SDlgErrorResult& d, const wchar_t* name) {
        return d.FindChildByName(name)->GetWindowText().c_str();
    }

    // Declared first, so it is built before the resources and the owner window and destroyed after
    // them.
    testing_support::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TestWindow m_owner;
};

}  // namespace

TEST_F(SDlgErrorResultTest, RowsAreAHeadingPerReasonInReasonOrderThenItsFilesNumberedFromOne) {
    // Inserted B before A, so the expected A-first order can only come from the map's sorting.
    FailureMap two;
    two[L"B 原因"] = {L"x1", L"x2", L"x3"};
    two[L"A 原因"] = {L"y1"};
    // Kind 1 is a heading and 0 a file. The numbering starts again under each heading: y1 is 1
    // under A, and x1 is 1 again under B.
    const std::vector<std::pair<int, std::wstring>> want = {
        {1, L"A 原因"}, {0, L"1. y1"}, {1, L"B 原因"}, {0, L"1. x1"}, {0, L"2. x2"}, {0, L"3. x3"}};
    const std::vector<Row> rows = SDlgErrorResult::BuildRows(two);
    // Has to stop the test on a mismatch, since the loop indexes `want` by the row count.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, want[i].first) << i;
        EXPECT_EQ(std::wstring(rows[i].text.c_str()), want[i].second) << i;
    }
    EXPECT_TRUE(SDlgErrorResult::BuildRows({}).empty());
}

TEST_F(SDlgErrorResultTest, ImportFailuresShowTheHeadlineCountAndTheRowsInReasonOrder) {
    const FailureMap failures = ThreeReasons();
    SStringW headline;
    // The dialog gets the count as finished text; 5 is the 1 + 3 + 1 files of ThreeReasons.
    headline.Format(L"%d 个文件导入失败，请检查失败原因", 5);
    SDlgErrorResult dlg(SDlgErrorResult::kImportFailures, headline, failures, L"", L"提示");
    std::vector<std::wstring> shown;
    std::wstring message, ok, caption;
    int headingViews = 0;
    const INT_PTR code = Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        message = Text(d, L"text_message");
        ok = Text(d, L"btn_ok");
        caption = Text(d, L"caption_text");
        auto* list = d.FindChildByName2<SOUI::SListView>(L"lv_filter");
        // Goes by the adapter's count and reads each row through its panel. The child found tells
        // the row's kind: text_header for a heading, edit_txt for a file. A row without a panel is
        // left out, which the comparison with all 8 texts would show.
        for (int i = 0; i < list->GetAdapter()->getCount(); ++i) {
            SOUI::SItemPanel* panel = list->GetItemPanel(i);
            if (panel == nullptr) continue;
            if (SOUI::SWindow* header = panel->FindChildByName(L"text_header")) {
                ++headingViews;
                shown.push_back(header->GetWindowText().c_str());
            } else if (SOUI::SWindow* text = panel->FindChildByName(L"edit_txt")) {
                shown.push_back(text->GetWindowText().c_str());
            }
        }
        return 1;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, L"5 个文件导入失败，请检查失败原因");
    EXPECT_EQ(ok, L"确定");
    EXPECT_EQ(caption, L"提示");
    EXPECT_EQ(headingViews, 3);
    // std::map orders the reasons by their UTF-32 text.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"不支持的格式", L"1. /home/用户/b.txt", L"2. /home/用户/c.doc",
                                                L"3. /home/用户/d.xls", L"文件无法读取", L"1. /home/用户/e.pdf",
                                                L"重复文件", L"1. /home/用户/a.pdf"}));
    EXPECT_FALSE(dlg.GetAdapter().IsExportMode());
    // Every class the dialog and its rows ask for comes from its layout.
    EXPECT_FALSE(m_kit.LogContains(L"not found"));
}

TEST_F(SDlgErrorResultTest, ALongPathIsShortenedInTheMiddleWithTheWholePathAsTooltip) {
    // Twelve long folder names bring the path to 178 characters, and the row's "1. " makes it 181.
    std::wstring path = L"/home/用户/文档";
    for (int i = 0; i < 12; ++i) path += L"/非常长的中文文件夹名称" + std::to_wstring(i);
    path += L"/最终报告.pdf";
    FailureMap failures;
    failures[L"文件无法读取"] = {path};
    SDlgErrorResult dlg(SDlgErrorResult::kImportFailures, L"1 个文件导入失败，请检查失败原因", failures, L"", L"提示");
    std::wstring shown, tip;
    Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        // Row 0 is the reason's heading, so the only file is row 1.
        SOUI::SItemPanel* panel = d.FindChildByName2<SOUI::SListView>(L"lv_filter")->GetItemPanel(1);
        SOUI::SWindow* text = panel->FindChildByName(L"edit_txt");
        shown = text->GetWindowText().c_str();
        tip = text->GetToolTipText().c_str();
        return 1;
    });
    const std::wstring full = L"1. " + path;
    EXPECT_EQ(tip, full);
    // The dots prove that the text was cut; the checks after it prove where. The leading "1. " and
    // the last four characters, ".pdf", both survive, so the cut lies between them.
    ASSERT_NE(shown.find(L"..."), std::wstring::npos) << std::string(shown.begin(), shown.end());
    EXPECT_LT(shown.size(), full.size());
    EXPECT_EQ(shown.substr(0, 3), L"1. ");
    EXPECT_EQ(full.substr(full.size() - 4), shown.substr(shown.size() - 4));
}

TEST_F(SDlgErrorResultTest, EndCodesAndTheOkTextFollowTheMode) {
    // Each case gives a mode, the input that ends the dialog, the end code and the OK button's
    // text. The code follows the input (1 for OK or Enter, 2 for the close button), while the text
    // follows the mode: only kExportPartly offers the export folder.
    const struct {
        const char* what;
        int mode;
        const wchar_t* button;  // clicked; null: Enter
        INT_PTR want;
        const wchar_t* okText;
    } kCases[] = {
        {"OK in import mode", SDlgErrorResult::kImportFailures, L"btn_ok", 1, L"确定"},
        {"Enter", SDlgErrorResult::kExportFailed, nullptr, 1, L"确定"},
        {"close button", SDlgErrorResult::kExportFailed, L"btn_outset_close", 2, L"确定"},
        {"OK with successes", SDlgErrorResult::kExportPartly, L"btn_ok", 1, L"前往导出文件夹"},
        {"close with successes", SDlgErrorResult::kExportPartly, L"btn_outset_close", 2, L"前往导出文件夹"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, because the mode is given at construction.
        SDlgErrorResult dlg(c.mode, L"导出失败，失败原因如下", ThreeReasons(), L"", L"提示");
        std::wstring ok;
        SStringW padding;
        const INT_PTR code = Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
            ok = Text(d, L"btn_ok");
            d.FindChildByName(L"btn_ok")->GetAttribute(L"padding", &padding);
            if (c.button != nullptr) {
                ClickOn(d, c.button);
            } else {
                d.PostMessage(WM_KEYDOWN, VK_RETURN);
            }
            // No end code from the hook: the posted click or key must end the dialog itself, or
            // the code under test would never be reached.
            return std::nullopt;
        });
        EXPECT_EQ(code, c.want);
        EXPECT_EQ(ok, c.okText);
        // The longer export text gets the narrower padding.
        EXPECT_EQ(std::wstring(padding.c_str()), c.mode == SDlgErrorResult::kExportPartly ? L"16,8,16,8" : L"24,8,24,8");
        // Both kExportFailed and kExportPartly count as export mode, though only the second
        // changes the button's text and padding.
        EXPECT_EQ(dlg.GetAdapter().IsExportMode(), c.mode != SDlgErrorResult::kImportFailures);
    }
}

TEST_F(SDlgErrorResultTest, WithoutEndingOnButtonsTheHandlerHearsThemAndTheDialogStaysOpen) {
    SDlgErrorResult dlg(SDlgErrorResult::kExportPartly, L"导出完成！", ThreeReasons(), L"", L"提示");
    std::vector<int> heard;
    // With this off, a button calls the handler and no longer ends the dialog.
    dlg.SetEndOnButtons(false, [&](int button) { heard.push_back(button); });
    const INT_PTR code = Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        d.FindChildByName(L"btn_ok")->FireCommand();
        d.FindChildByName(L"btn_outset_close")->FireCommand();
        // FireCommand has run both buttons by now. 42 is a code no button gives, so getting it
        // back shows that the window outlived both.
        return d.IsWindow() ? std::optional<INT_PTR>(42) : std::nullopt;
    });
    EXPECT_EQ(code, 42);
    // These are button numbers, not end codes: OK is heard as 2 and close as 0, whereas ending on
    // the same buttons gives 1 and 2.
    EXPECT_EQ(heard, (std::vector<int>{2, 0}));
}

TEST_F(SDlgErrorResultTest, FeedbackOpensTheFeedbackPageOverTheDialogWhichStaysOpen) {
    // The feedback page brings in the plug-in folder and the account singleton, so both are set up
    // here on a temporary data home and put back at the end.
    testing_support::ScopedDataHome home;
    CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
    AccountManager::ResetForTesting();
    SDlgErrorResult dlg(SDlgErrorResult::kExportFailed, L"导出失败，失败原因如下", ThreeReasons(), L"", L"提示");
    std::vector<int> webTypes;
    HWND webOwner = nullptr;
    HWND errorHwnd = nullptr;
    // Set directly instead of through Run, because two dialogs pass through it: first the error
    // dialog, then the feedback page its button opens. The cast tells them apart, and the page is
    // ended at once with 1 so that control returns to the error dialog.
    SHostDialog::SetModalHook([&](SHostDialog* shown, const SStringW& layout) -> std::optional<INT_PTR> {
        if (auto* web = dynamic_cast<SOUI::SDlgWke*>(shown)) {
            EXPECT_EQ(layout, L"LAYOUTGLOBAL:XML_WKEDLG");
            webTypes.push_back(web->GetType());
            webOwner = web->GetMaskOwner();  // the window it runs over
            return 1;
        }
        dlg.UpdateLayout();
        // Kept now for the comparison with the page's owner, which is made after the dialog has
        // closed.
        errorHwnd = dlg.GetHwnd();
        EXPECT_EQ(Text(dlg, L"btn_cancel"), L"问题反馈");
        dlg.FindChildByName(L"btn_cancel")->FireCommand();
        return dlg.IsWindow() ? std::optional<INT_PTR>(42) : std::nullopt;
    });
    testing_support::LoopWatchdog watchdog;
    EXPECT_EQ(dlg.DoModal(m_owner.Handle()), 42);
    EXPECT_EQ(webTypes, std::vector<int>{10});
    EXPECT_EQ(webOwner, errorHwnd);
    // Shut down before the reset drops the instance, so the next test starts with a new account
    // manager.
    AccountManager::Instance()->Shutdown();
    AccountManager::ResetForTesting();
    CPluginLibrary::SetFolderForTesting("");
}

TEST_F(SDlgErrorResultTest, AnEmptyFailureMapShowsTheHeadlineAndAnEmptyList) {
    SDlgErrorResult dlg(SDlgErrorResult::kImportFailures, L"0 个文件导入失败，请检查失败原因", {}, L"", L"提示");
    // Starts at -1 so that a hook that never ran cannot pass for an empty list.
    int count = -1;
    std::wstring message;
    Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        count = d.FindChildByName2<SOUI::SListView>(L"lv_filter")->GetAdapter()->getCount();
        message = Text(d, L"text_message");
        return 1;
    });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(message, L"0 个文件导入失败，请检查失败原因");
}

TEST_F(SDlgErrorResultTest, AHoveredFileRowTakesTheDarkerTextAndExportHeadingsTheExportBar) {
    std::vector<std::wstring> classes;
    std::wstring bar;
    SDlgErrorResult dlg(SDlgErrorResult::kExportFailed, L"导出失败，失败原因如下", ThreeReasons(), L"", L"提示");
    Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        auto* list = d.FindChildByName2<SOUI::SListView>(L"lv_filter");
        SOUI::SWindow* text = list->GetItemPanel(1)->FindChildByName(L"edit_txt");
        SStringW value;
        // Hover on, off and on again: the third step shows that the class follows the state both
        // ways and is not changed just once.
        for (const bool hover : {true, false, true}) {
            if (hover) {
                text->ModifyState(SOUI::WndState_Hover, 0);
            } else {
                text->ModifyState(0, SOUI::WndState_Hover);
            }
            classes.push_back(text->GetAttribute(L"class", &value) ? value.c_str() : L"");
        }
        // Row 0 is the first reason's heading, and its bar image has a class of its own for export
        // mode.
        list->GetItemPanel(0)->FindChildByName(L"img_header")->GetAttribute(L"class", &value);
        bar = value.c_str();
        return 1;
    });
    EXPECT_EQ(classes, (std::vector<std::wstring>{L"dlg_error_list_itemedit2", L"dlg_error_list_itemedit1",
                                                  L"dlg_error_list_itemedit2"}));
    EXPECT_EQ(bar, L"dlg_error_list_itemtitle_img_export");
}

// A reason as long as an engine's record shows whole in its heading row: inside the row, and
// its text within the box it is drawn in (wrapped when one line cannot hold it).
TEST_F(SDlgErrorResultTest, ALongReasonShowsWholeInItsHeadingRow) {
    const std::wstring reason = L"错误模块:StateFlush::StateHandle 错误信息:检测到无效数据输入(检测输入文件)";
    FailureMap failures;
    failures[reason] = {L"/home/用户/视频/a.mp4"};
    // A second, short reason gives a heading that sorts first: 输 (U+8F93) comes before 错 (U+9519).
    // The long reason is therefore headings[1].
    failures[L"输出路径错误"] = {L"/home/用户/视频/b.mp4"};
    SDlgErrorResult dlg(SDlgErrorResult::kExportFailed, L"导出失败，失败原因如下", failures, L"", L"提示");
    // Plain copies of the measurements, so they can be checked after the dialog and its panels are
    // gone.
    struct Shown {
        std::wstring text;
        SOUI::CRect box;    // the heading text's, in its row
        SOUI::CSize needs;  // its text's extent at the box's width
        int rowWidth = 0;
        int rowHeight = 0;
    };
    std::vector<Shown> headings;
    Run(dlg, [&](SDlgErrorResult& d) -> std::optional<INT_PTR> {
        auto* list = d.FindChildByName2<SOUI::SListView>(L"lv_filter");
        for (int i = 0; i < list->GetAdapter()->getCount(); ++i) {
            SOUI::SItemPanel* panel = list->GetItemPanel(i);
            SOUI::SWindow* header = panel ? panel->FindChildByName(L"text_header") : nullptr;
            if (header == nullptr) continue;
            const SOUI::CRect box = header->GetWindowRect();
            const SOUI::CRect row = panel->GetItemRect();
            // The box's width is fixed and the height left open (-1), so the size returned
            // includes the lines the text wraps to.
            headings.push_back({header->GetWindowText().c_str(), box, header->GetDesiredSize(box.Width(), -1),
                                row.Width(), row.Height()});
        }
        return 1;
    });
    ASSERT_EQ(headings.size(), 2u);
    for (size_t i = 0; i < headings.size(); ++i) {
        SCOPED_TRACE(i);
        const Shown& h = headings[i];
        // The box is measured from the row's own corner, hence the bounds 0 to the row's width and
        // height and not the row's place in the list.
        EXPECT_GE(h.box.left, 0);
        EXPECT_LE(h.box.right, h.rowWidth);
        EXPECT_GE(h.box.top, 0);
        EXPECT_LE(h.box.bottom, h.rowHeight);
        EXPECT_LE(h.needs.cx, h.box.Width());
        EXPECT_LE(h.needs.cy, h.box.Height());
    }
    EXPECT_EQ(headings[1].text, reason);
}
