/*
 * Checks the helpers that list pages share: the idle check before a conversion, the file and
 * folder pickers, and the wait that lifts the busy mask once workers end. Message boxes land in
 * the fixture's `boxes`, and a scripted dialog supplies the picked paths and records the options
 * and filters it was given, so no test waits for a user.
 */
#include "PageHelpers.h"

#include <gtest/gtest.h>

#include <thread>

#include "MainWindowFixture.h"
#include "ScriptedFileDialog.h"

namespace {

using shell_testing::MainWindowFixture;
using testing_support::ScopedScriptedFileDialog;

class PageHelpersTest : public MainWindowFixture {};

TEST_F(PageHelpersTest, ConvertIdleCheckAllowsSingleRowsOnlyWhenAsked) {
    const struct {
        bool batchRunning;
        int runningCount;
        bool allowWorkers;
        bool idle;
    } kCases[] = {{false, 0, false, true}, {false, 0, true, true},  {false, 1, true, true},
                  {false, 1, false, false}, {true, 0, true, false}, {true, 2, false, false}};
    Main();
    int tips = 0;
    // `boxes` is not cleared between rows, so the running total also shows that an idle row adds
    // no box: it stays 0 for the first three rows, then goes 1, 2, 3.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.batchRunning << c.runningCount << c.allowWorkers);
        EXPECT_EQ(CheckConvertIdle(c.batchRunning, c.runningCount, c.allowWorkers), c.idle);
        if (!c.idle) ++tips;
        EXPECT_EQ(static_cast<int>(boxes.size()), tips);
    }
}

TEST_F(PageHelpersTest, PickersAddTheirOptionsAndAppendTheChosenPaths) {
    const ScopedScriptedFileDialog dialog;
    dialog.script().paths = {L"/in/a.pdf", L"/in/b.pdf"};
    std::vector<std::wstring> out = {L"/kept"};
    const COMDLG_FILTERSPEC pdf[] = {{L"PDF", L"*.pdf"}};
    EXPECT_EQ(PickFiles(out, nullptr, pdf, 1), S_OK);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"/kept", L"/in/a.pdf", L"/in/b.pdf"}));
    // 0x1248 and 0x1268 differ only in bit 0x20: picking files must leave it clear, picking
    // folders must set it.
    EXPECT_EQ(dialog.script().options & 0x1268, 0x1248u);
    EXPECT_EQ(dialog.script().fileTypes, (std::vector<std::pair<std::wstring, std::wstring>>{{L"PDF", L"*.pdf"}}));

    EXPECT_EQ(PickFiles(out, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(dialog.script().fileTypes,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"All File Suport(*.*)", L"*.*"}}));

    // The script still holds the filters of the file pickers above; without this reset the check
    // that folders set none would fail.
    dialog.script().fileTypes.clear();
    dialog.script().fileTypesSet = false;
    std::vector<std::wstring> folders;
    EXPECT_EQ(PickFolders(folders, nullptr), S_OK);
    EXPECT_EQ(dialog.script().options & 0x1268, 0x1268u);
    EXPECT_FALSE(dialog.script().fileTypesSet);
    EXPECT_EQ(folders.size(), 2u);
}

TEST_F(PageHelpersTest, CancelledOrMissingPickerLeavesTheListAlone) {
    std::vector<std::wstring> out = {L"/kept"};
    {
        const ScopedScriptedFileDialog dialog;
        dialog.script().cancel = true;
        EXPECT_LT(PickFiles(out, nullptr, nullptr, 0), 0);
        EXPECT_LT(PickFolders(out, nullptr), 0);
    }
    {
        const ScopedScriptedFileDialog missing(false);
        EXPECT_LT(PickFiles(out, nullptr, nullptr, 0), 0);
    }
    EXPECT_EQ(out, std::vector<std::wstring>{L"/kept"});
}

TEST_F(PageHelpersTest, MaskComesOffOnlyOnceTheWorkersHaveEnded) {
    SendMessageW(Main()->GetHwnd(), SDlgMain::kMsgShowMask, 0, 0);
    std::atomic<int> running{1};
    std::thread waiter(WaitWorkersThenUnmask, &running);
    win32::PumpPending();
    EXPECT_EQ(Main()->GetMaskDepth(), 1);
    // The waiter returns only after the count reaches zero, so this must come before the join, or
    // the join would never end.
    running = 0;
    waiter.join();
    win32::PumpPending();
    EXPECT_EQ(Main()->GetMaskDepth(), 0);
}

}  // namespace
