// Whatever raises a modal window (a message box, a dialog, the file chooser), from whatever
// source (a posted message such as a batch end or a hand-off, a timer, a send from another
// thread), while a popup holds the input (a tracked menu, a combo's drop-down on the main window
// or on an open dialog, a mouse capture): the popup is gone and nothing holds the pointer or the
// keyboard once the modal window is up, and the popup chose nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CDlgFileSel.h"
#include "CDlgModalStack.h"
#include "ProgramUiFixture.h"
#include "SComboBoxEx.h"
#include "SDlgBase.h"
#include "SDlgTipChina.h"
#include "SMenuEx.h"
#include "SOffscreenPresenter.h"
#include "ScriptedFileDialog.h"

using namespace SOUI;

namespace {

// MainHost turns both this message and the timer below into a call of its raise callback.
// Whichever loop is running, the menu's, the dialog's or the outer one, has to dispatch to the
// main window for the source to arrive.
constexpr UINT kRaiseModal = WM_USER + 301;
constexpr UINT_PTR kRaiseTimer = 7301;

// Run and the owner test find the drop-down by the name cb, here and in the dialog layout, so a
// rename has to be made in all of these places.
const char kMainLayout[] =
    "<SOUI width='600' height='400'><root>"
    "<comboboxEx name='cb' pos='10,10' size='150,28'><items><item text='a'/><item text='b'/></items></comboboxEx>"
    "</root></SOUI>";
const char kDialogLayout[] =
    "<SOUI width='300' height='200'><root>"
    "<comboboxEx name='cb' pos='10,10' size='150,28'><items><item text='a'/><item text='b'/></items></comboboxEx>"
    "<button id='2' pos='10,100' size='60,28'/>"
    "</root></SOUI>";
const char kMenuXml[] = "<menu><item id='11'>first</item><item id='12'>second</item></menu>";

enum class Modal { MessageBox, Dialog, FileChooser };
enum class Popup { Menu, MainCombo, DialogCombo, Capture };
enum class Source { Posted, Timer, OtherThread };

const char* Name(Modal m) {
    switch (m) {
    case Modal::MessageBox: return "message box";
    case Modal::Dialog: return "dialog";
    case Modal::FileChooser: return "file chooser";
    }
    return "?";
}
const char* Name(Popup p) {
    switch (p) {
    case Popup::Menu: return "menu";
    case Popup::MainCombo: return "main window's drop-down";
    case Popup::DialogCombo: return "dialog's drop-down";
    case Popup::Capture: return "capture";
    }
    return "?";
}
const char* Name(Source s) {
    switch (s) {
    case Source::Posted: return "posted message";
    case Source::Timer: return "timer";
    case Source::OtherThread: return "send from another thread";
    }
    return "?";
}

// The program's main window: raises the modal window when the source reaches it.
class MainHost : public SHostWnd {
public:
    // The callback holds references to locals of the test body, so those locals have to be alive
    // whenever a message can reach this window.
    explicit MainHost(std::function<void()> raise) : SHostWnd(L"LAYOUT:popups_main"), m_raise(std::move(raise)) {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        const bool timer = msg == WM_TIMER && wParam == kRaiseTimer;
        if (dwMsgMapID == 0 && (msg == kRaiseModal || timer)) {
            // The timer is stopped before the callback, because the callback can run a nested
            // modal loop. A timer that was still alive would fire again there and raise a second
            // modal window over the first.
            if (timer) KillTimer(kRaiseTimer);
            m_raise();
            lResult = 0;
            return TRUE;
        }
        // Commands are counted and still passed on to the base class. Both tests expect the count
        // to stay 0, since a command would mean that the popup had chosen an item.
        if (dwMsgMapID == 0 && msg == WM_COMMAND) ++commands;
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    }
    int commands = 0;

private:
    std::function<void()> m_raise;
};

class OpenPopupsTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        CDlgModalStack::ResetForTesting();
        m_kit.AddXml("layout", "popups_main", kMainLayout);
        m_kit.AddXml("layout", "popups_dialog", kDialogLayout);
    }
    void TearDown() override {
        // Run leaves its hook installed when it returns, and that hook refers to locals of Run. It
        // has to be cleared before any other test shows a dialog.
        SHostDialog::SetModalHook(nullptr);
        CDlgModalStack::ResetForTesting();
        ProgramUiFixture::TearDown();
    }

    // Whether anything holds the input now: a shown window's hold, or a capture.
    std::string Holders() {
        std::string holders;
        // A host with another kind of presenter is skipped by the cast, and a hidden window's hold
        // does not count. An empty string means that nothing holds the input.
        for (const SHostWnd* host : m_kit.App().GetHosts()) {
            const auto* p = dynamic_cast<const SOffscreenPresenter*>(host->GetPresenter());
            if (p != nullptr && p->IsHoldingInput() && host->IsWindowVisible()) holders += "a popup's hold; ";
        }
        // GetCapture reports the capture of the calling thread alone, so this has to run on the
        // thread that owns the windows.
        if (GetCapture() != nullptr) holders += "the capture; ";
        return holders;
    }

    // The callbacks fill this in while nested loops run, and Run reads it once they have ended.
    // The defaults of popupOpenInModal and holdersInModal look like success, which is why
    // sourceCame and modalShown are checked as well.
    struct Seen {
        bool sourceCame = false;
        bool popupOpenAtSource = false;
        bool modalShown = false;
        bool popupOpenInModal = false;
        std::string holdersInModal;
    };

    // The source is armed first and the popup opened second, so the source arrives inside the loop
    // that serves the popup. The raise callback notes that the popup is open and shows the modal
    // window, inModal looks again while that window is up, and then everything is told to end. For
    // example, a posted message over the menu is dispatched by the menu's loop, and TrackPopupMenu
    // returns after raise has called EndMenu.
    void Run(Modal modal, Popup popup, Source source) {
        SCOPED_TRACE(std::string(Name(modal)) + " over the " + Name(popup) + " from a " + Name(source));
        Seen seen;
        SMenuEx menu;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(kMenuXml));
        ASSERT_TRUE(menu.LoadMenu(doc.document_element()));
        std::unique_ptr<SDlgBase> first;  // the dialog whose drop-down is open
        SComboBoxEx* firstCombo = nullptr;
        SMessageLoop outer;
        // These pointers are declared ahead of the window because the lambdas below capture them
        // by reference. They are set before any source is armed, so popupOpen never meets them as
        // null.
        MainHost* mainPtr = nullptr;
        SComboBoxEx* mainCombo = nullptr;

        const auto popupOpen = [&] {
            switch (popup) {
            case Popup::Menu: return menu.GetMenuWnd() != nullptr && menu.GetMenuWnd()->IsWindowVisible() != FALSE;
            case Popup::MainCombo: return mainCombo->IsDropped();
            case Popup::DialogCombo: return firstCombo != nullptr && firstCombo->IsDropped();
            // Comparing with the main window's handle keeps a capture taken by some other window
            // from passing as the popup under test.
            case Popup::Capture: return GetCapture() == mainPtr->GetHwnd();
            }
            return false;
        };
        const auto inModal = [&] {
            seen.modalShown = true;
            seen.popupOpenInModal = popupOpen();
            seen.holdersInModal = Holders();
        };
        // This runs on the window's own thread for every source, as a send from another thread is
        // also handled by the thread that owns the window. The popup's state is read before any
        // modal object exists, because creating one might already close the popup.
        const auto raise = [&] {
            seen.sourceCame = true;
            seen.popupOpenAtSource = popupOpen();
            switch (modal) {
            case Modal::MessageBox: {
                SDlgTipChina box(L"title", L"text", L"", L"", L"ok", L"no");
                box.DoModal();
                break;
            }
            case Modal::Dialog: {
                SDlgBase dlg(L"LAYOUT:popups_dialog");
                dlg.DoModal();
                break;
            }
            case Modal::FileChooser: {
                testing_support::ScopedScriptedFileDialog chooser;
                chooser.script().cancel = true;
                // The chooser gets its look from this callback, while the message box and the
                // dialog get theirs from the modal hook. Both ways end in inModal, so the checks
                // are the same.
                chooser.script().whileShown = [&](IFileOpenDialog*) { inModal(); };
                CDlgFileSel sel;
                sel.DoModal(CDlgModalStack::Instance().GetTopOwner());
                break;
            }
            }
            // Whatever still runs ends now, so the test goes on even where the popup stayed.
            menu.EndMenu(0);
            outer.Quit();
            // Set just for the drop-down on a dialog, where it lets the DoModal call near the end
            // of Run return.
            if (first != nullptr) first->EndDialog(IDCANCEL);
        };

        MainHost main(raise);
        mainPtr = &main;
        ASSERT_NE(main.Create(nullptr, WS_POPUP, 0, 100, 100, 600, 400), nullptr);
        main.ShowWindow(SW_SHOWNORMAL);
        // The registration stays in place until after the checks, yet IsEmpty is expected to be
        // true there. A registered window therefore must not count as an open modal window.
        CDlgModalStack::Instance().RegisterWindow(main.GetHwnd());
        mainCombo = main.FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(mainCombo, nullptr);

        // Returning no value lets a dialog run its own loop, while returning a value ends it with
        // that result. The dialog that carries the drop-down is told apart by its address and by
        // the source not having come yet; any other dialog is the modal window under test and is
        // cancelled after the look.
        SHostDialog::SetModalHook([&](SHostDialog* dlg, const SStringW&) -> std::optional<INT_PTR> {
            if (first != nullptr && dlg == first.get() && !seen.sourceCame) {
                // The open dialog: its drop-down opens, and its loop runs until the source came.
                firstCombo = dlg->FindChildByName2<SComboBoxEx>(L"cb");
                // The drop-down is opened here because DoModal blocks its caller, so nothing after
                // that call could open it in time.
                if (firstCombo != nullptr) firstCombo->DropDown();
                return std::nullopt;
            }
            inModal();
            return IDCANCEL;
        });

        // Every ASSERT in Run stands above this line. An early return past a running thread would
        // destroy a joinable std::thread, which terminates the program.
        std::thread sender;
        switch (source) {
        case Source::Posted: PostMessageW(main.GetHwnd(), kRaiseModal, 0, 0); break;
        case Source::Timer: main.SetTimer(kRaiseTimer, 50); break;
        case Source::OtherThread:
            // The handle is copied into the lambda, so the thread touches no locals of Run.
            // SendMessageW blocks it until the main window has handled the message, which includes
            // the whole life of the modal window.
            sender = std::thread([hwnd = main.GetHwnd()] { SendMessageW(hwnd, kRaiseModal, 0, 0); });
            break;
        }

        // Without the source nothing would end the loops below, so the watchdog guards them and a
        // firing counts as a failure.
        testing_support::LoopWatchdog watchdog;
        switch (popup) {
        // The call runs the menu's own loop and returns once the menu has ended. The expected 0
        // stands for no choice, as the items have the ids 11 and 12.
        case Popup::Menu: EXPECT_EQ(menu.TrackPopupMenu(0, 150, 150, main.GetHwnd()), 0); break;
        case Popup::MainCombo:
            mainCombo->DropDown();
            outer.Run();
            break;
        case Popup::Capture:
            ::SetCapture(main.GetHwnd());
            outer.Run();
            break;
        case Popup::DialogCombo:
            // The pointer has to be stored before DoModal, because the hook compares its dialog
            // with it.
            first = std::make_unique<SDlgBase>(L"LAYOUT:popups_dialog");
            first->DoModal();
            break;
        }
        // Once raise has returned, the sender has its answer, so this wait is short.
        if (sender.joinable()) sender.join();
        // Messages still queued are delivered before the checks, so that a late command is counted
        // too.
        win32::PumpPending();
        // A capture left over from this round would show up as a holder in the next one.
        ReleaseCapture();

        EXPECT_FALSE(watchdog.Fired());
        EXPECT_TRUE(seen.sourceCame);
        // Without this check a source that came too early would make the later checks pass with no
        // popup ever open.
        EXPECT_TRUE(seen.popupOpenAtSource) << "the source came before the popup was open";
        EXPECT_TRUE(seen.modalShown);
        EXPECT_FALSE(seen.popupOpenInModal) << "the popup stayed open under the modal window";
        EXPECT_EQ(seen.holdersInModal, "") << "held while the modal window was up";
        EXPECT_EQ(main.commands, 0) << "the popup chose something";
        EXPECT_TRUE(CDlgModalStack::Instance().IsEmpty());
    }
};

// What ends a window's moment without any modal window: the program activating another of its
// windows, the cancel mode sent to the owner, the owner minimised or hidden.
enum class OwnerEnd { OtherActivated, CancelMode, Minimised, Hidden };
const char* Name(OwnerEnd e) {
    switch (e) {
    case OwnerEnd::OtherActivated: return "another window activated";
    case OwnerEnd::CancelMode: return "the cancel mode";
    case OwnerEnd::Minimised: return "the owner minimised";
    case OwnerEnd::Hidden: return "the owner hidden";
    }
    return "?";
}

}  // namespace

// With a menu or a drop-down open and no modal window: the popup ends, holding nothing, at once.
TEST_F(OpenPopupsTest, TheEndOfItsOwnersMomentEndsAPopupAndItsHold) {
    // Each of the eight rounds builds its own windows and menu, so a minimised or hidden owner
    // does not carry over into the next round.
    for (const OwnerEnd end : {OwnerEnd::OtherActivated, OwnerEnd::CancelMode, OwnerEnd::Minimised, OwnerEnd::Hidden}) {
        for (const Popup popup : {Popup::Menu, Popup::MainCombo}) {
            SCOPED_TRACE(std::string(Name(end)) + " under the " + Name(popup));
            SMenuEx menu;
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(kMenuXml));
            ASSERT_TRUE(menu.LoadMenu(doc.document_element()));
            SMessageLoop outer;
            SComboBoxEx* mainCombo = nullptr;
            // The values for afterwards start out as failures, so a callback that never runs
            // cannot pass for a popup that closed.
            bool came = false, openBefore = false, openAfter = true;
            std::string holdersAfter = "not seen";
            const auto popupOpen = [&] {
                if (popup == Popup::Menu) return menu.GetMenuWnd() != nullptr && menu.GetMenuWnd()->IsWindowVisible() != FALSE;
                return mainCombo->IsDropped();
            };
            SHostWnd other(L"LAYOUT:popups_main");
            ASSERT_NE(other.Create(nullptr, WS_POPUP, 0, 800, 100, 600, 400), nullptr);
            // Shown without activation, so that bringing it to the foreground later is a real
            // change away from the main window.
            other.ShowWindow(SW_SHOWNOACTIVATE);
            MainHost* mainPtr = nullptr;
            MainHost main([&] {
                came = true;
                openBefore = popupOpen();
                switch (end) {
                case OwnerEnd::OtherActivated: ::SetForegroundWindow(other.GetHwnd()); break;
                case OwnerEnd::CancelMode: ::SendMessageW(mainPtr->GetHwnd(), WM_CANCELMODE, 0, 0); break;
                case OwnerEnd::Minimised: mainPtr->ShowWindow(SW_MINIMIZE); break;
                case OwnerEnd::Hidden: mainPtr->ShowWindow(SW_HIDE); break;
                }
                // No messages are pumped between the event and this look. The popup must have
                // closed within the call itself, not at some later turn of the loop.
                openAfter = popupOpen();
                holdersAfter = Holders();
                menu.EndMenu(0);
                outer.Quit();
            });
            mainPtr = &main;
            ASSERT_NE(main.Create(nullptr, WS_POPUP, 0, 100, 100, 600, 400), nullptr);
            main.ShowWindow(SW_SHOWNORMAL);
            ::SetForegroundWindow(main.GetHwnd());
            mainCombo = main.FindChildByName2<SComboBoxEx>(L"cb");
            ASSERT_NE(mainCombo, nullptr);
            PostMessageW(main.GetHwnd(), kRaiseModal, 0, 0);

            testing_support::LoopWatchdog watchdog;
            if (popup == Popup::Menu) {
                EXPECT_EQ(menu.TrackPopupMenu(0, 150, 150, main.GetHwnd()), 0);
            } else {
                mainCombo->DropDown();
                outer.Run();
            }
            win32::PumpPending();
            EXPECT_FALSE(watchdog.Fired());
            EXPECT_TRUE(came);
            EXPECT_TRUE(openBefore) << "the end came before the popup was open";
            EXPECT_FALSE(openAfter) << "the popup stayed open";
            EXPECT_EQ(holdersAfter, "") << "held after the popup's owner's moment ended";
            EXPECT_EQ(main.commands, 0) << "the popup chose something";
            if (mainCombo->IsDropped()) mainCombo->CloseUp();
            main.DestroyWindow();
            other.DestroyWindow();
        }
    }
}

// This makes 3 x 4 x 3 = 36 runs. A fatal failure inside Run leaves that run alone, and the loop
// goes on with the next combination, which the trace in Run names.
TEST_F(OpenPopupsTest, AModalWindowEndsEveryPopupAndItsHoldFirst) {
    for (const Modal modal : {Modal::MessageBox, Modal::Dialog, Modal::FileChooser}) {
        for (const Popup popup : {Popup::Menu, Popup::MainCombo, Popup::DialogCombo, Popup::Capture}) {
            for (const Source source : {Source::Posted, Source::Timer, Source::OtherThread}) {
                Run(modal, popup, source);
            }
        }
    }
}
