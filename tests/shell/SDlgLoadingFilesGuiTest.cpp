/*
 * Shows the loading dialog with file names too long for their label and checks that the name, the
 * count and the close button do not overlap. A fake page stops its loader thread at a chosen file,
 * so the dialog can be measured in a steady state. The hook then presses the close button, which
 * ends the load and the dialog.
 */
#include "SDlgLoadingFiles.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeLoadingPart.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "Screen.h"
#include "DialogGuiFixture.h"
#include "TestOutput.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "RealInput.h"

using SOUI::SDlgLoadingFiles;
using SOUI::SHostDialog;

namespace {

using SDlgLoadingFilesGuiTest = DialogGuiFixture;

}  // namespace

TEST_F(SDlgLoadingFilesGuiTest, ALongFileNameIsCutWithinItsRoomAndTheCountAndCloseButtonStayWhole) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(L"/home/用户/扫描件/二〇二六年度市场部季度汇总报告与全部附件的扫描版本第" + std::to_wstring(i) +
                        L"册.pdf");
    }
    // Indexes count from 0, so the loader stops in the fifth file and the label reads 5/12.
    shell_testing::FakeLoadingPart part(/*holdAtIndex=*/4);
    SDlgLoadingFiles dlg(&part, paths);
    std::string error;
    bool saved = false;
    SOUI::CRect name, index, close, body;
    std::wstring indexText;
    SHostDialog::SetModalHook([&](SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        while (part.holding.load() == 0) std::this_thread::yield();
        // Sends the refresh tick by hand, so the label is current without waiting for the timer.
        dlg.SendMessage(WM_TIMER, SDlgLoadingFiles::kRefreshTimerId);
        if (!testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return std::nullopt;
        name = dlg.FindChildByName(L"labelCurrentFileName")->GetWindowRect();
        index = dlg.FindChildByName(L"labelCurrentFileIndex")->GetWindowRect();
        close = dlg.FindChildByName(L"btn_close")->GetWindowRect();
        body = dlg.GetRoot()->GetClientRect();
        indexText = dlg.FindChildByName(L"labelCurrentFileIndex")->GetWindowText().c_str();
        win32::PumpPending();
        saved = dlg.SaveToPng(testing_support::TestOutputPath("SDlgLoadingFilesGui.png").wstring(), &error);
        dlg.FindChildByName(L"btn_close")->FireCommand();
        return std::nullopt;
    });
    testing_support::LoopWatchdog watchdog;
    EXPECT_EQ(dlg.DoModal(nullptr), 8);
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(indexText, L"5/12");
    // Left to right: name, count, close button, window edge.
    EXPECT_LE(name.right, index.left);
    EXPECT_LE(index.right, close.left);
    EXPECT_LE(close.right, body.right);
    // The file in progress is finished after the stop, so indexes 0 to 4 are handled and the other
    // seven are not.
    EXPECT_EQ(part.handled.size(), 5u);
}
