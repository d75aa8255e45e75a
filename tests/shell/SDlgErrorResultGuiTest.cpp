/*
 * Shows the error result dialog on a display with paths too wide for its list, then checks that
 * the rows stay inside the list and saves a picture. The modal hook does the work while DoModal
 * runs: it waits for the layout, measures the rows, stores the findings in locals and ends the
 * dialog with 1. The expectations follow after DoModal has returned, when the hook's locals are
 * filled.
 */
#include "SDlgErrorResult.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SItemPanel.h"
#include "SListView.h"
#include "Screen.h"
#include "DialogGuiFixture.h"
#include "TestOutput.h"
#include "WindowTextFit.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "RealInput.h"

using SOUI::SDlgErrorResult;
using SOUI::SHostDialog;

namespace {

using SDlgErrorResultGuiTest = DialogGuiFixture;

// A path far wider than a row: deep folders with long Chinese names.
std::wstring LongPath(const std::wstring& file) {
    std::wstring path = L"/home/用户/文档/二〇二六年度项目资料";
    for (const wchar_t* folder : {L"/市场部季度汇总报告与附件", L"/客户往来函件及合同扫描件", L"/待归档的历史版本备份"}) {
        path += folder;
    }
    return path + L"/" + file;
}

}  // namespace

TEST_F(SDlgErrorResultGuiTest, ImportFailuresWithLongChinesePathsAreShownWholeWithEllipsizedRows) {
    // Three reasons with 2, 1 and 2 files: the 5 files the headline counts.
    FailureMap failures;
    failures[L"不支持的文件格式"] = {LongPath(L"季度报告（终稿）.docx"), L"/home/用户/图片/说明.txt"};
    failures[L"文件已在列表中"] = {LongPath(L"合同扫描件-第三版-已盖章.pdf")};
    failures[L"文件无法读取，可能已损坏或没有读取权限"] = {LongPath(L"损坏的文件.pdf"), LongPath(L"加密文档.pdf")};
    SOUI::SStringW headline;
    headline.Format(L"%d 个文件导入失败，请检查失败原因", 5);
    SDlgErrorResult dlg(SDlgErrorResult::kImportFailures, headline, failures, L"", L"提示");

    std::string error;
    bool saved = false;
    int visibleRows = 0;
    bool allRowsFit = true;
    std::wstring lastRowTip;
    SHostDialog::SetModalHook([&](SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        // A dialog that never gets laid out ends with 8, so the expected 1 below fails.
        if (!testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return 8;
        auto* list = dlg.FindChildByName2<SOUI::SListView>(L"lv_filter");
        const SOUI::CRect listRect = list->GetWindowRect();
        visibleRows = list->GetVisibleItemCount();
        for (int i = 0; i < list->GetAdapter()->getCount(); ++i) {
            SOUI::SItemPanel* panel = list->GetItemPanel(i);
            if (panel == nullptr) continue;
            SOUI::SWindow* text = panel->FindChildByName(L"edit_txt");
            if (text == nullptr) continue;
            // Each file row's text fits its row, and the row fits the list.
            const SOUI::CRect row = panel->GetItemRect();
            // Ands over the rows, so one misfit keeps the flag false to the end.
            allRowsFit = allRowsFit && row.left >= listRect.left && row.right <= listRect.right &&
                         SOUI::MeasureWindowText(text, text->GetWindowText()).cx <= text->GetClientRect().Width();
            // Overwritten by each file row in turn; after the loop it holds the last one's
            // tooltip.
            lastRowTip = text->GetToolTipText().c_str();
        }
        win32::PumpPending();
        saved = dlg.SaveToPng(testing_support::TestOutputPath("SDlgErrorResultGui.png").wstring(), &error);
        return 1;
    });
    testing_support::LoopWatchdog watchdog;
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_TRUE(saved) << error;
    // 3 heading rows plus 5 file rows, so the whole list must be visible without scrolling.
    EXPECT_EQ(visibleRows, 8);
    EXPECT_TRUE(allRowsFit);
    // Reasons in code-point order: "文件无法读取…" comes last, with its second file.
    EXPECT_EQ(lastRowTip, L"2. " + LongPath(L"加密文档.pdf"));
}
