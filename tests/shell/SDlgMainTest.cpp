#include "SDlgMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "HandOffClient.h"
#include "KitTestApp.h"
#include "ListFile.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "PresentRecorder.h"
#include "ProgramFolders.h"
#include "SButton.h"
#include "SHostDialog.h"
#include "SPartBottom.h"
#include "SSkinObjBase.h"
#include "STabCtrl.h"
#include "TempDir.h"
#include "TestOutput.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::MainWindowFixture;
using testing_support::KitTestApp;

class SDlgMainTest : public MainWindowFixture {
protected:
    // A real click (posted mouse input) at the middle of the widget.
    void ClickWidget(SOUI::SWindow* wnd) {
        ASSERT_NE(wnd, nullptr);
        Main()->UpdateLayout();
        const SOUI::CRect rc = wnd->GetWindowRect();
        KitTestApp::Click(Main()->GetHwnd(), rc.CenterPoint().x, rc.CenterPoint().y);
    }
    SOUI::SWindow* CardButton(int cardId) {
        SOUI::SWindow* card = Main()->FindChildByID(cardId);
        return card != nullptr ? card->FindChildByName(L"btn_mainpart_start") : nullptr;
    }
    bool TabChecked(int moduleId) {
        SOUI::SWindow* tab = Main()->FindChildByID(SDlgMain::kTabIdBase + moduleId);
        return tab != nullptr && tab->IsChecked();
    }
    fs::path WorkFolder(const char* name) { return fs::path(GetDataDir().str()) / name; }
    void MakeWorkFolders() {
        fs::create_directories(WorkFolder("temp") / "job");
        fs::create_directories(WorkFolder("tempOffice"));
    }
};

TEST_F(SDlgMainTest, HomeCardsCarryTheirModuleAndTitle) {
    const struct {
        const wchar_t* name;
        int id;
        int module;
        const wchar_t* title;
    } kCards[] = {{L"moudle_imagecompress", 101, 1, L"图片压缩"},
                  {L"moudle_videocompress", 102, 2, L"视频压缩"},
                  {L"moudle_pdfcompress", 104, 4, L"PDF压缩"},
                  {L"moudle_pdf2image", 109, 9, L"PDF转图片"},
                  {L"moudle_image2pdf", 110, 10, L"图片转PDF"}};
    for (const auto& c : kCards) {
        SCOPED_TRACE(c.id);
        SOUI::SWindow* card = Main()->FindChildByName(c.name);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetID(), c.id);
        EXPECT_EQ(static_cast<int>(card->GetUserData()), c.module);
        SOUI::SWindow* start = card->FindChildByName(L"btn_mainpart_start");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(static_cast<int>(start->GetUserData()), c.module);
        EXPECT_EQ(start->GetWindowText(), L"开始转换");
        bool titled = false;
        for (int i = 1; i <= card->GetChildrenCount(); ++i) titled |= card->GetChild(i)->GetWindowText() == c.title;
        EXPECT_TRUE(titled);
        SOUI::SWindow* tab = Main()->FindChildByID(1000 + c.module);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(static_cast<int>(tab->GetUserData()), c.module);
    }
}

TEST_F(SDlgMainTest, CardTabAndBackButtonsSwitchPages) {
    SOUI::STabCtrl* home = Main()->GetHomeTab();
    SOUI::STabCtrl* pages = Main()->GetModuleTab();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(home->GetCurSel(), 0);

    ClickWidget(CardButton(104));
    EXPECT_EQ(home->GetCurSel(), 1);
    EXPECT_TRUE(TabChecked(4));
    EXPECT_EQ(Main()->GetCurrentModuleId(), 4);
    EXPECT_EQ(static_cast<int>(pages->GetItem(pages->GetCurSel())->GetUserData()), 4);
    EXPECT_EQ(modules.at(4)->activateCount, 1);

    // A tab of another module.
    ClickWidget(Main()->FindChildByID(1002));
    EXPECT_TRUE(TabChecked(2));
    EXPECT_FALSE(TabChecked(4));
    EXPECT_EQ(static_cast<int>(pages->GetItem(pages->GetCurSel())->GetUserData()), 2);

    // The checked tab again changes nothing.
    ClickWidget(Main()->FindChildByID(1002));
    EXPECT_EQ(modules.at(2)->activateCount, 1);

    // Back home, then the same module's card switches to it again.
    ClickWidget(Main()->FindChildByName(L"btn_back"));
    EXPECT_EQ(home->GetCurSel(), 0);
    EXPECT_FALSE(TabChecked(2));
    EXPECT_EQ(Registry().currentId, 0);
    ClickWidget(CardButton(102));
    EXPECT_EQ(home->GetCurSel(), 1);
    EXPECT_TRUE(TabChecked(2));
    EXPECT_EQ(modules.at(2)->activateCount, 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SDlgMainTest, RefusedActivationShowsTheTipAndKeepsTheHomePage) {
    Main();
    modules.at(9)->activateAnswer = false;
    Main()->SwitchModule(9, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"LAYOUT:XML_TIP");
    EXPECT_FALSE(TabChecked(9));
    EXPECT_EQ(Main()->GetHomeTab()->GetCurSel(), 0);
    // The registry has made it current already.
    EXPECT_EQ(Registry().currentId, 9);
}

TEST_F(SDlgMainTest, CloseWaitsForAModuleThatStopsLaterAndAsksOnce) {
    Main()->SwitchModule(4, 0);
    shell_testing::RecordingModule* pdf = modules.at(4);
    pdf->stopAnswer = false;
    MakeWorkFolders();
    const HWND hwnd = Main()->GetHwnd();

    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(pdf->stopCount, 1);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(Main()->IsClosing());
    EXPECT_FALSE(fs::exists(WorkFolder("temp")));
    EXPECT_FALSE(fs::exists(WorkFolder("tempOffice")));

    // The module's wait thread reports the end of its work later.
    std::thread waiter([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostMessageW(hwnd, SDlgMain::kMsgCloseAfterStop, 0, 0);
    });
    testing_support::LoopWatchdog watchdog(20);
    const bool destroyed = testing_support::PumpUntil([&] { return !IsWindow(hwnd); }, 10);
    waiter.join();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(pdf->exitApproved);
    EXPECT_EQ(pdf->stopCount, 1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(SDlgMainTest, RefusedCloseKeepsWindowAndWorkFolders) {
    Main()->SwitchModule(1, 0);
    MakeWorkFolders();
    boxAnswer = 2;
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsWindow(Main()->GetHwnd()));
    EXPECT_FALSE(Main()->IsClosing());
    EXPECT_EQ(modules.at(1)->stopCount, 0);
    EXPECT_TRUE(fs::exists(WorkFolder("temp") / "job"));
    EXPECT_TRUE(fs::exists(WorkFolder("tempOffice")));
}

// The close question says when closing would stop the current page's conversion.
TEST_F(SDlgMainTest, TheCloseQuestionSaysWhenAConversionWouldStop) {
    Main()->SwitchModule(4, 0);
    std::vector<std::wstring> texts;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* box, const SOUI::SStringW&) {
        texts.clear();
        std::function<void(SOUI::SWindow*)> collect = [&](SOUI::SWindow* w) {
            for (int i = 1; i <= w->GetChildrenCount(); ++i) {
                SOUI::SWindow* child = w->GetChild(i);
                if (!child->GetWindowText().IsEmpty()) texts.push_back(child->GetWindowText().str());
                collect(child);
            }
        };
        if (SOUI::SWindow* body = box->FindChildByName(L"wnd_tip"); body != nullptr) collect(body);
        return std::optional<INT_PTR>(2);  // stay
    });
    const struct {
        bool converting;
        std::vector<std::wstring> texts;
    } kCases[] = {
        {false, {L"是否关闭客户端?"}},
        {true, {L"正在执行转换操作中，关闭将停止转换！", L"是否关闭客户端?"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.converting);
        modules.at(4)->converting = c.converting;
        SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(IsWindow(Main()->GetHwnd()));
    }
}

// A later launch hands off while the close question waits: the window comes forward with the
// question after it, on top.
TEST_F(SDlgMainTest, AHandOffWhileADialogIsOpenBringsTheDialogForwardAfterTheWindow) {
    std::vector<HWND> presented;
    App().SetPresenterFactory(
        [&](SOUI::SHostWnd*) { return std::make_unique<testing_support::PresentRecorder>(&presented); });
    const HWND hwnd = Main()->GetHwnd();
    HWND question = nullptr;
    std::vector<HWND> raised;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dlg, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        question = dlg->GetHwnd();
        presented.clear();
        SendMessageW(hwnd, SDlgMain::kMsgPendingArgs, SDlgMain::kPendingArgsRaise, 0);
        raised = presented;
        return 2;
    });
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_NE(question, nullptr);
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.front(), hwnd);
    EXPECT_EQ(raised.back(), question);
    EXPECT_TRUE(IsWindow(hwnd));
}

// Launches flooding in while a dialog waits for the user ask for one raise, not one each.
TEST_F(SDlgMainTest, AFloodOfLaunchesDuringADialogRaisesTheWindowOnce) {
    std::vector<HWND> presented;
    App().SetPresenterFactory(
        [&](SOUI::SHostWnd*) { return std::make_unique<testing_support::PresentRecorder>(&presented); });
    const HWND hwnd = Main()->GetHwnd();
    ASSERT_TRUE(Main()->IsReady());
    // How often the window was presented for `launches` launches, handled by the dialog's own loop.
    const auto presentsFor = [&](int launches) {
        presented.clear();
        for (int i = 0; i < launches; ++i) Main()->OnHandOffFrame({L""});
        win32::PumpPending();
        return std::count(presented.begin(), presented.end(), hwnd);
    };
    std::ptrdiff_t one = -1;
    std::ptrdiff_t flood = -1;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        one = presentsFor(1);
        flood = presentsFor(1000);
        return 2;
    });
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_GT(one, 0);
    EXPECT_EQ(flood, one);
    EXPECT_TRUE(IsWindow(hwnd));
}

// Launches handed over while a dialog waits for the user are held in arrival order up to the
// bound; one beyond it is refused, and its launcher hears so, so a flood cannot grow the program
// without end and no launch that was answered as taken is dropped. Once the close has begun,
// every launch is refused.
TEST_F(SDlgMainTest, LaunchesBeyondTheBoundWhileADialogWaitsAreRefused) {
    ASSERT_TRUE(Main()->IsReady());
    const size_t sent = SDlgMain::kMaxPendingLaunches + 10;
    // Each launch's own list: refused ones are refused for the bound, not for want of a list.
    const std::filesystem::path folder = win32::EncodeUtf8(ListFileFolder());
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < sent; ++i) std::ofstream(folder / (std::to_string(i) + ".lst")) << "x";
    std::deque<std::vector<std::wstring>> held;
    std::vector<char> answers;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        for (size_t i = 0; i < sent; ++i) answers.push_back(Main()->OnHandOffFrame({L"compresspdf", std::to_wstring(i) + L".lst"}));
        win32::PumpPending();
        held = Main()->GetPendingArgs();
        return 2;
    });
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    ASSERT_EQ(held.size(), SDlgMain::kMaxPendingLaunches);
    ASSERT_EQ(answers.size(), sent);
    for (size_t i = 0; i < sent; ++i) {
        EXPECT_EQ(answers[i], i < SDlgMain::kMaxPendingLaunches ? kHandOffTaken : kHandOffRefusedBusy) << i;
    }
    // Closing: nothing would load a launch any more.
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        return 1;
    });
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Main()->OnHandOffFrame({L"compresspdf", L"late.lst"}), kHandOffRefusedClosing);
}

// A launch held back by an open box waits for the box to end, not on a timer that would wake the
// program many times a second, and runs once the box has ended.
TEST_F(SDlgMainTest, ALaunchHeldBackByABoxWaitsWithoutATimerAndRunsWhenTheBoxEnds) {
    testing_support::ScopedVirtualClock clock;
    ASSERT_TRUE(Main()->IsReady());
    const fs::path folder = win32::EncodeUtf8(ListFileFolder());
    fs::create_directories(folder);
    std::ofstream(folder / "held.lst") << "x";
    size_t armedBefore = 0, armedWhileHeld = 0, heldInside = 0;
    int shown = 0;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        // The launch's own load shows boxes later: the close question is the first.
        if (++shown > 1) return 2;
        win32::PumpPending();
        armedBefore = clock->ArmedTimers();
        EXPECT_EQ(Main()->OnHandOffFrame({L"compresspdf", L"held.lst"}), kHandOffTaken);
        win32::PumpPending();
        armedWhileHeld = clock->ArmedTimers();
        heldInside = Main()->GetPendingArgs().size();
        return 2;
    });
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(heldInside, 1u);
    EXPECT_EQ(armedWhileHeld, armedBefore);
    win32::PumpPending();
    EXPECT_TRUE(Main()->GetPendingArgs().empty());
}

// Launches answered as taken while the close question waits, and the close then confirmed: the
// work folders go, but the lists those launches wait with stay, whole, for the next start to
// hand to their pages, as after a kill.
TEST_F(SDlgMainTest, LaunchesTakenBeforeACleanCloseArriveAtTheNextStart) {
    ASSERT_TRUE(Main()->IsReady());
    MakeWorkFolders();
    const std::wstring folder = ListFileFolder();
    const fs::path native = win32::EncodeUtf8(folder);
    constexpr int kLaunches = 5;
    for (int i = 0; i < kLaunches; ++i) std::ofstream(native / (std::to_string(i) + ".lst")) << "list " << i;
    std::vector<char> answers;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) -> std::optional<INT_PTR> {
        for (int i = 0; i < kLaunches; ++i) answers.push_back(Main()->OnHandOffFrame({L"compresspdf", std::to_wstring(i) + L".lst"}));
        return 1;
    });
    const HWND hwnd = Main()->GetHwnd();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(answers, std::vector<char>(kLaunches, kHandOffTaken));
    EXPECT_FALSE(fs::exists(WorkFolder("temp") / "job"));
    EXPECT_FALSE(fs::exists(WorkFolder("tempOffice")));

    const std::vector<std::vector<std::wstring>> next = TakeAbandonedLaunches(folder);
    ASSERT_EQ(next.size(), static_cast<size_t>(kLaunches));
    for (int i = 0; i < kLaunches; ++i) {
        ASSERT_EQ(next[i].size(), 2u);
        EXPECT_EQ(next[i][0], L"compresspdf");
        EXPECT_EQ(testing_support::TempDir::ReadFile(native / win32::EncodeUtf8(next[i][1])), "list " + std::to_string(i));
    }
}

TEST_F(SDlgMainTest, CloseOnTheHomePageDestroysAfterConfirmation) {
    const HWND hwnd = Main()->GetHwnd();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
}

// The caption's start-up chain ends in 1165: the window is ready and asks for the pending
// arguments.
TEST_F(SDlgMainTest, StartupChainMakesTheWindowReady) {
    const HWND hwnd = Main()->GetHwnd();
    EXPECT_TRUE(Main()->IsReady());
    SendMessageW(hwnd, 1165, 0, 0);
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, hwnd, SDlgMain::kMsgPendingArgs, SDlgMain::kMsgPendingArgs, PM_REMOVE));
}

// Maximising shows "btn_restore" instead of "btn_max", restoring swaps back, minimising keeps
// them.
TEST_F(SDlgMainTest, WindowButtonsFollowTheMaximisedState) {
    SOUI::SWindow* maxBtn = Main()->FindChildByName(L"btn_max");
    SOUI::SWindow* restoreBtn = Main()->FindChildByName(L"btn_restore");
    ASSERT_NE(maxBtn, nullptr);
    ASSERT_NE(restoreBtn, nullptr);
    const HWND hwnd = Main()->GetHwnd();
    const struct {
        WPARAM sizeType;
        bool maxVisible;
    } kSteps[] = {{SIZE_MAXIMIZED, false}, {SIZE_MINIMIZED, false}, {SIZE_RESTORED, true}, {SIZE_MINIMIZED, true}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.sizeType);
        SendMessageW(hwnd, WM_SIZE, step.sizeType, MAKELPARAM(1204, 688));
        EXPECT_EQ(maxBtn->IsVisible() != FALSE, step.maxVisible);
        EXPECT_EQ(restoreBtn->IsVisible() != FALSE, !step.maxVisible);
    }
}

}  // namespace

TEST_F(SDlgMainTest, BottomPartCarriesTheProgramsButtonsAndCommandFourteenOpensTheSettings) {
    ASSERT_NE(Main()->GetBottom(), nullptr);
    EXPECT_TRUE(Main()->GetBottom()->IsInitialised());
    SOUI::SWindow* web = Main()->FindChildByName(L"btn_web");
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->GetSkin(), nullptr);
    EXPECT_EQ(web->GetSkin()->GetName(), L"own_btn_web");
    EXPECT_EQ(Main()->FindChildByName(L"version")->GetWindowText(), L"版本号：v3.0.5");
    Main()->UpdateLayout();
    std::string error;
    EXPECT_TRUE(Main()->SaveToPng(testing_support::TestOutputPath("SDlgMainWithBottom.png").wstring(), &error))
        << error;

    SendMessageW(Main()->GetHwnd(), WM_COMMAND, 14, 0);
    EXPECT_EQ(boxes, std::vector<std::wstring>({L"LAYOUT:dlg_file_com_set"}));
}
