/*
 * Checks SDlgBase, a dialog with its own modal loop, parts that receive its messages, and a mask
 * window laid over its owner. Tests on the first fixture run one dialog without an owner and act
 * from a hook called when it is shown. Those on the second run dialogs over a registered main
 * window and post actions into the innermost loop, so that one dialog can open or end another
 * while both are running. The modal stack ties these together: it decides who owns a new dialog,
 * recalls the later ones when an earlier one ends, and keeps the main window disabled until it is
 * empty.
 */
#include "SDlgBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <deque>
#include <map>

#include "CDlgModalStack.h"
#include "CountingTipFactory.h"
#include "DpiQueries.h"
#include "DwmApi.h"
#include "FakeDpiQueries.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "RecordingPartHandler.h"
#include "ProgramUiFixture.h"
#include "SCtrlPart.h"
#include "SMgrTooltip.h"
#include "SDlgBaseWnd.h"
#include "SResProviderPE.h"
#include "TestWindow.h"
#include "WideFormat.h"

using SOUI::CRect;
using SOUI::SCtrlPart;
using SOUI::SDlgBase;
using SOUI::SHostDialog;
using SOUI::SStringW;
using testing_support::TestWindow;
using uikit_testing::RecordingPartHandler;

namespace {

using Log = std::vector<std::wstring>;

// At scale 100 the dialog is 400 by 200. The two themes give the same class different colours, so
// the colour read from the text widget tells which theme was applied.
constexpr char kDlgBaseLayout[] = R"(<SOUI title="dlg" size="400,200">
  <themeStyle>
    <style theme="default"><class name="cls_tip_txt" colorText="#123456FF"/></style>
    <style theme="panda"><class name="cls_tip_txt" colorText="#654321FF"/></style>
  </themeStyle>
  <root>
    <part name="part1"/>
    <part name="part2"/>
    <text name="tip" class="cls_tip_txt"/>
  </root>
</SOUI>)";

class SDlgBaseTest : public ::testing::Test {
protected:
    void SetUp() override { m_kit.AddXml("layout", "test_dlg", kDlgBaseLayout); }
    void TearDown() override {
        // The hook and the DPI queries are set through static calls and outlive the fixture unless
        // cleared. The hook left by Run refers to a dialog and a callback that are already gone,
        // so it must not be called again.
        SHostDialog::SetModalHook(nullptr);
        SetDpiQueriesForTesting(nullptr);
    }

    // Runs `dlg` modally; `inside` runs once it is shown and gives the end code (none: the
    // dialog must have ended itself).
    INT_PTR Run(SDlgBase& dlg, std::function<std::optional<INT_PTR>(SDlgBase&)> inside) {
        // The lambda holds `dlg` and `inside` by reference, so it is valid only until Run returns.
        // A returned code ends the dialog; nullopt leaves it running.
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) { return inside(dlg); });
        // Declared ahead of DoModal so that it covers the whole loop, which would not return if
        // nothing ended the dialog.
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(nullptr);
    }

    // Call it from inside Run, when the dialog's widgets exist. The log lines carry the part's
    // name in front, and the handlers are kept in the order of the names: m_handlers[0] belongs to
    // part1. As fixture members they outlive a dialog that is local to a test.
    void AttachParts(SDlgBase& host) {
        uikit_testing::AttachRecordingParts(host, {L"part1", L"part2"}, &m_log, &m_handlers);
    }

    uikit_testing::KitTestApp m_kit;
    Log m_log;
    std::vector<std::unique_ptr<RecordingPartHandler>> m_handlers;
};

}  // namespace

TEST_F(SDlgBaseTest, TheModalLoopIsTheDialogsOwnOnlyWhileItRuns) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    EXPECT_EQ(dlg.GetMsgLoop(), m_kit.App().GetMsgLoop());
    // Kept only to be compared after the run; it is not read through.
    SOUI::SMessageLoop* inside = nullptr;
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        inside = d.GetMsgLoop();
        EXPECT_TRUE(d.IsInModalRun());
        return 1;
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(inside, nullptr);
    EXPECT_NE(inside, m_kit.App().GetMsgLoop());
    EXPECT_FALSE(dlg.IsInModalRun());
    EXPECT_EQ(dlg.GetMsgLoop(), m_kit.App().GetMsgLoop());
}

TEST_F(SDlgBaseTest, ThemeClassesApplyAndLeaveWithTheDialog) {
    {
        // The inner scope destroys the dialog before the style pools are counted, since its
        // classes must leave with it.
        SDlgBase dlg(L"LAYOUT:test_dlg");
        SStringW color;
        Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
            // The widget sets no colour of its own, so the value read must come from the class in
            // the "default" theme.
            EXPECT_TRUE(d.FindChildByName(L"tip")->GetAttribute(L"colorText", &color));
            return 2;
        });
        EXPECT_EQ(color, L"#123456FF");
    }
    EXPECT_EQ(m_kit.App().GetStylePoolMgr().GetCount(), 0);
}

TEST_F(SDlgBaseTest, RecallEndsTheDialogWith100) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    HWND during = nullptr;
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        during = d.GetHwnd();
        // Recall ends the dialog and also returns the end code, 100. The nullopt below makes sure
        // the code comes from Recall and not from the hook.
        EXPECT_EQ(d.Recall(), 100);
        return std::nullopt;
    });
    EXPECT_EQ(code, 100);
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(dlg.GetHwnd(), nullptr);  // destroyed after the run
}

TEST_F(SDlgBaseTest, MessagesFanOutToThePartsAndAnswerZero) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        AttachParts(d);
        // When part1 marks this message as handled, part2 no longer gets it. In the log WM_USER +
        // 7 (1024 + 7 = 1031) therefore stands once, while the unmarked command and the timer
        // stand once for each part.
        m_handlers[0]->handled = {WM_USER + 7};
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_COMMAND, 14, 0), 0);
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_USER + 7, 0, 0), 0);
        // Without a mask the mask-follow tick is an ordinary timer for the parts.
        SendMessageW(d.GetHwnd(), WM_TIMER, SDlgBase::kMaskFollowTimerId, 0);
        return 1;
    });
    EXPECT_EQ(m_log, (Log{L"part1:command 0 14 0", L"part2:command 0 14 0", L"part1:message 1031",
                          L"part1:timer 2022072717", L"part2:timer 2022072717"}));
}

TEST_F(SDlgBaseTest, TheKitDialogsMapStillRuns) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        // WM_CLOSE isn't handled by SDlgBase or its parts in a way that stops it, so it reaches
        // the kit dialog below, which ends the run with 2.
        SendMessageW(d.GetHwnd(), WM_CLOSE, 0, 0);
        return std::nullopt;
    });
    EXPECT_EQ(code, 2);
}

TEST_F(SDlgBaseTest, InitialisationStartsTheMaskFollowTimerAndScales) {
    // Must be in place before the dialog initialises, since that is when it takes its scale: 144 /
    // 96 gives 150 percent, which turns 400 by 200 into 600 by 300.
    SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(144));
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        // KillTimer succeeds only for a timer that exists, so the result proves that
        // initialisation started it.
        EXPECT_TRUE(d.KillTimer(SDlgBase::kMaskFollowTimerId));  // it was running
        EXPECT_EQ(d.GetScale(), 150);
        RECT rc{};
        d.GetWindowRect(&rc);
        EXPECT_EQ(rc.right - rc.left, 600);
        EXPECT_EQ(rc.bottom - rc.top, 300);
        return 1;
    });
}

TEST_F(SDlgBaseTest, DisplayChangeIsAnsweredByTheBase) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        // The parts are attached although nothing is expected from them: the empty log at the end
        // shows that the dialog answered the message without passing it on.
        AttachParts(d);
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600)), 0);
        return 1;
    });
    EXPECT_TRUE(m_log.empty());
}

namespace {

// A dialog that logs each end with the main window's state at that moment, and can end
// itself while it initialises.
class StackDlg : public SDlgBase {
public:
    // The main window is only looked at for the log. Passing another layout lets a test make a
    // dialog whose window can't be created.
    StackDlg(std::wstring name, Log* log, HWND main, const wchar_t* layout = L"LAYOUT:test_dlg")
        : SDlgBase(layout), m_name(std::move(name)), m_log(log), m_main(main) {}

    void EndDialog(INT_PTR code) override {
        // Logged before the base class acts, so the line shows the main window as it was when the
        // end began, and an ending dialog stands in the log ahead of the ones it recalls.
        m_log->push_back(win32::FormatW(L"%s:end %d main=%d", m_name, static_cast<int>(code),
                                        ::IsWindowEnabled(m_main)));
        SDlgBase::EndDialog(code);
    }
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        // Ends the dialog before the base class has seen the message; the base still gets it
        // afterwards. A value of 0 means no early end, so 0 can't be used as the code here.
        if (m == WM_INITDIALOG && endAtInit != 0) EndDialog(endAtInit);
        return SDlgBase::ProcessWindowMessage(h, m, w, l, r, id);
    }

    INT_PTR endAtInit = 0;

private:
    std::wstring m_name;
    Log* m_log;
    HWND m_main;
};

CRect RectOf(HWND hwnd) {
    CRect rc;
    GetWindowRect(hwnd, &rc);
    return rc;
}

// Dialogs run over a registered main window at (100, 100, 900, 700), on the virtual clock.
// Each dialog may get an action for the moment it is shown; Later runs code from inside the
// innermost running loop, which is how one dialog opens or ends another.
class SDlgBaseModalTest : public ::testing::Test {
protected:
    static constexpr UINT kRunLater = WM_USER + 1;

    SDlgBaseModalTest() {
        m_kit.AddXml("layout", "test_dlg", kDlgBaseLayout);
        m_kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
        // The stack is one shared instance, so what an earlier test left in it must go before this
        // main window is registered.
        CDlgModalStack::ResetForTesting();
        SetWindowPos(Main(), nullptr, 100, 100, 800, 600, SWP_NOZORDER);
        ShowWindow(Main(), SW_SHOWNORMAL);
        Stack().RegisterWindow(Main());
        SHostDialog::SetModalHook([this](SHostDialog* dlg, const SStringW&) -> std::optional<INT_PTR> {
            const auto it = m_onShown.find(dlg);
            // A dialog without an entry just stays open. An entry is not removed after use, so
            // running the same dialog again runs it again.
            if (it == m_onShown.end()) return std::nullopt;
            return it->second();
        });
    }
    ~SDlgBaseModalTest() override {
        // Done in the destructor body, while the members still exist: the hook uses m_onShown
        // through `this`, and the stack knows the main window.
        SHostDialog::SetModalHook(nullptr);
        CDlgModalStack::ResetForTesting();
    }

    HWND Main() const { return m_main.Handle(); }
    static CDlgModalStack& Stack() { return CDlgModalStack::Instance(); }

    void Later(std::function<void()> action) {
        // One message is posted for each queued action, so actions run in the order they were
        // given, in whichever loop takes the message off the queue.
        m_later.push_back(std::move(action));
        PostMessageW(m_driver.Handle(), kRunLater, 0, 0);
    }
    // When `dlg` is shown, `action` runs from its loop.
    void WhenShown(SHostDialog& dlg, std::function<void()> action) {
        // Posting the action instead of calling it here lets the hook return first, so the
        // dialog's own loop is running when the action starts.
        m_onShown[&dlg] = [this, action]() -> std::optional<INT_PTR> {
            Later(action);
            return std::nullopt;
        };
    }
    // When `outer` is shown, `inner` runs from its loop; then "<name> returned" is logged and
    // `then` runs.
    void OpenWhenShown(SHostDialog& outer, SDlgBase& inner, const wchar_t* name, INT_PTR* code,
                       std::function<void()> then = {}) {
        // `inner` and `code` are used when `outer` is shown, long after this call returns, so both
        // must live until the outer dialog has ended.
        WhenShown(outer, [this, &inner, name, code, then] {
            *code = inner.DoModal();
            // Written once the inner loop has unwound, so with nested dialogs the innermost one
            // logs its return first.
            m_log.push_back(std::wstring(name) + L" returned");
            if (then) then();
        });
    }
    void EndWhenShown(SHostDialog& dlg, INT_PTR code) {
        // Ends the dialog straight from the hook, without a posted action.
        m_onShown[&dlg] = [code]() -> std::optional<INT_PTR> { return code; };
    }

    testing_support::ScopedVirtualClock m_clock;
    uikit_testing::KitTestApp m_kit;
    TestWindow m_main;
    TestWindow m_driver{[this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The message is tested first, so m_later isn't touched for other messages. It is declared
        // after this window, so it does not exist yet while the window is created and is already
        // gone when it is destroyed.
        if (m != kRunLater || m_later.empty()) return DefWindowProcW(h, m, w, l);
        const std::function<void()> action = std::move(m_later.front());
        // Taken off the queue before it runs, because an action may open a dialog whose loop
        // brings the next message to this same window. Left at the front, it would be started a
        // second time from inside itself.
        m_later.pop_front();
        action();
        return 0;
    }};
    std::deque<std::function<void()>> m_later;
    std::map<SHostDialog*, std::function<std::optional<INT_PTR>()>> m_onShown;
    Log m_log;
    testing_support::LoopWatchdog m_watchdog;
};

}  // namespace

TEST_F(SDlgBaseModalTest, AnEndingDialogRecallsTheLaterOnesNewestFirstBeforeItsOwnLoopEnds) {
    // A opens B and B opens C, each from the loop of the one before, so three DoModal calls are
    // nested when C's action runs.
    StackDlg a(L"A", &m_log, Main()), b(L"B", &m_log, Main()), c(L"C", &m_log, Main());
    INT_PTR codeB = -1, codeC = -1;
    OpenWhenShown(a, b, L"B", &codeB);
    OpenWhenShown(b, c, L"C", &codeC);
    WhenShown(c, [&] {
        // Each dialog is owned through a mask over the one before it.
        EXPECT_EQ(a.GetMaskOwner(), Main());
        EXPECT_EQ(b.GetMaskOwner(), a.GetHwnd());
        EXPECT_EQ(c.GetMaskOwner(), b.GetHwnd());
        EXPECT_EQ(Stack().GetDialogs(), (std::vector<IDlgRecall*>{&a, &b, &c}));
        // Called from C's loop. A logs its end, C and B are recalled with 100, and by the time the
        // call returns the stack is empty and the main window enabled. The three DoModal calls are
        // still on the call stack, though, so "C returned" and "B returned" follow only
        // afterwards.
        a.EndDialog(5);
        m_log.push_back(win32::FormatW(L"A ended main=%d stack=%d", IsWindowEnabled(Main()),
                                       static_cast<int>(Stack().GetDialogs().size())));
        EXPECT_TRUE(a.IsInModalLoop());  // its loop has not ended yet
    });
    EXPECT_EQ(a.DoModal(), 5);
    EXPECT_EQ(codeB, 100);
    EXPECT_EQ(codeC, 100);
    EXPECT_EQ(m_log, (Log{L"A:end 5 main=0", L"C:end 100 main=0", L"B:end 100 main=0", L"A ended main=1 stack=0",
                          L"C returned", L"B returned"}));
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

TEST_F(SDlgBaseModalTest, ADialogEndingInTheMiddleRecallsOnlyTheOnesAfterIt) {
    StackDlg a(L"A", &m_log, Main()), b(L"B", &m_log, Main()), c(L"C", &m_log, Main());
    INT_PTR codeB = -1, codeC = -1;
    // This callback runs after B has returned, with A alone in the stack: A is usable again, while
    // the main window must stay disabled because of it.
    OpenWhenShown(a, b, L"B", &codeB, [&] {
        EXPECT_EQ(Stack().GetDialogs(), (std::vector<IDlgRecall*>{&a}));
        EXPECT_TRUE(a.IsWindowVisible());
        EXPECT_TRUE(a.IsWindowEnabled());  // B's owner, not registered: enabled again
        EXPECT_FALSE(IsWindowEnabled(Main()));
        EXPECT_EQ(Stack().GetTopOwner(), a.GetHwnd());
        a.EndDialog(1);
    });
    OpenWhenShown(b, c, L"C", &codeC);
    // B ends from C's loop. C comes after it and is recalled with 100; A comes before it and goes
    // on running until the callback above ends it.
    WhenShown(c, [&] { b.EndDialog(2); });
    EXPECT_EQ(a.DoModal(), 1);
    EXPECT_EQ(codeB, 2);
    EXPECT_EQ(codeC, 100);
    EXPECT_EQ(m_log, (Log{L"B:end 2 main=0", L"C:end 100 main=0", L"C returned", L"B returned", L"A:end 1 main=0"}));
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

TEST_F(SDlgBaseModalTest, ARegisteredOwnerStaysDisabledWhileAnotherDialogIsOpen) {
    StackDlg a(L"A", &m_log, Main()), x(L"X", &m_log, Main());
    WhenShown(a, [&] {
        // X ends as soon as it is shown, so the DoModal below returns within this action.
        EndWhenShown(x, 1);
        EXPECT_EQ(x.DoModal(Main()), 1);  // over the main window although A is open
        // X's own end would give its owner back, but a registered window stays disabled while the
        // stack still holds a dialog, here A.
        EXPECT_FALSE(IsWindowEnabled(Main()));
        EXPECT_EQ(Stack().GetDialogs(), (std::vector<IDlgRecall*>{&a}));
        a.EndDialog(1);
    });
    EXPECT_EQ(a.DoModal(), 1);
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

TEST_F(SDlgBaseModalTest, TheMainWindowStaysDisabledUntilBothDialogsAreGoneInEitherOrder) {
    // B opens while A runs, over A or straight over the main window (a report a finished batch
    // shows while the close question waits); then one of them is answered.
    const struct {
        const char* name;
        bool bOverMain;
        bool olderEndsFirst;
        INT_PTR wantB;
        Log want;
    } kCases[] = {
        {"B over A ends first", false, false, 2, {L"B:end 2 main=0", L"B returned main=0", L"A:end 1 main=0"}},
        {"B over the main window ends first", true, false, 2,
         {L"B:end 2 main=0", L"B returned main=0", L"A:end 1 main=0"}},
        {"A ends first and takes B over A with it", false, true, 100,
         {L"A:end 1 main=0", L"B:end 100 main=0", L"B returned main=1"}},
        {"A ends first and takes B over the main window with it", true, true, 100,
         {L"A:end 1 main=0", L"B:end 100 main=0", L"B returned main=1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        // The actions are stored by dialog address. The dialogs of the last case are gone and new
        // ones may get the same addresses, so old entries must not remain.
        m_onShown.clear();
        StackDlg a(L"A", &m_log, Main()), b(L"B", &m_log, Main());
        INT_PTR codeB = -1;
        WhenShown(a, [&] {
            codeB = c.bOverMain ? b.DoModal(Main()) : b.DoModal();
            // Tells the two orders apart: 0 when B ended first and A still holds the main window,
            // 1 when A's end has already taken both out of the stack.
            m_log.push_back(win32::FormatW(L"B returned main=%d", IsWindowEnabled(Main())));
            // In the other order A has already been ended from B's loop, and ending it again would
            // add a second line to the log.
            if (!c.olderEndsFirst) a.EndDialog(1);
        });
        WhenShown(b, [&] {
            EXPECT_FALSE(IsWindowEnabled(Main()));
            if (c.olderEndsFirst) {
                a.EndDialog(1);
            } else {
                b.EndDialog(2);
            }
        });
        EXPECT_EQ(a.DoModal(), 1);
        EXPECT_EQ(codeB, c.wantB);
        EXPECT_EQ(m_log, c.want);
        EXPECT_TRUE(Stack().IsEmpty());
        EXPECT_TRUE(IsWindowEnabled(Main()));
    }
}

TEST_F(SDlgBaseModalTest, ASecondDialogIsOwnedByTheFirstAndMasksIt) {
    StackDlg a(L"A", &m_log, Main()), b(L"B", &m_log, Main());
    WhenShown(a, [&] {
        EXPECT_EQ(Stack().GetTopOwner(), a.GetHwnd());
        EXPECT_EQ(b.DoModal(), 1);
        a.EndDialog(1);
    });
    // Set directly rather than through WhenShown, so the checks run at the moment B is shown and
    // the code they return ends it.
    m_onShown[&b] = [&]() -> std::optional<INT_PTR> {
        EXPECT_EQ(b.GetMaskOwner(), a.GetHwnd());
        const SOUI::SDlgBaseWnd* mask = b.GetMaskWnd();
        EXPECT_NE(mask, nullptr);
        // The ASSERT macros can't be used in a lambda that returns a value, so a missing mask ends
        // the dialog here before it is read through.
        if (mask == nullptr) return 1;
        CRect want = RectOf(a.GetHwnd());
        // The mask reaches 7 pixels past its owner on each side.
        want.InflateRect(7, 7);
        EXPECT_EQ(RectOf(mask->GetHwnd()), want);
        // The chain of owners runs through the mask: B is owned by the mask, and the mask lies
        // over A.
        EXPECT_EQ(b.GetOwnerHwnd(), mask->GetHwnd());
        EXPECT_FALSE(a.IsWindowEnabled());
        return 1;
    };
    a.DoModal();
}

TEST_F(SDlgBaseModalTest, TheMaskCoversTheOwnerWhileTheDialogRunsAndTheOwnerComesBackAfter) {
    const struct {
        const char* name;
        bool ownerFocused;
    } kCases[] = {{"the owner had the focus: it gets it back", true}, {"the owner had no focus: it gets none", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Sets the state that must come back later. The dialog takes the focus while it runs, so
        // it is compared only after DoModal returns.
        SetFocus(c.ownerFocused ? Main() : nullptr);
        StackDlg dlg(L"D", &m_log, Main());
        HWND maskHwnd = nullptr;
        m_onShown[&dlg] = [&]() -> std::optional<INT_PTR> {
            SetFocus(dlg.GetHwnd());  // as activating the dialog does
            const SOUI::SDlgBaseWnd* mask = dlg.GetMaskWnd();
            EXPECT_NE(mask, nullptr);
            if (mask == nullptr) return 1;
            maskHwnd = mask->GetHwnd();
            // The main window at (100, 100, 900, 700), grown by 7 on each side.
            EXPECT_EQ(RectOf(maskHwnd), CRect(93, 93, 907, 707));
            EXPECT_TRUE(IsWindowVisible(maskHwnd));
            EXPECT_FALSE(IsWindowEnabled(maskHwnd));
            EXPECT_FALSE(IsWindowEnabled(Main()));
            EXPECT_EQ(win32::GetRecordedDwmAttribute(maskHwnd, DWMWA_TRANSITIONS_FORCEDISABLED),
                      std::optional<DWORD>(TRUE));
            EXPECT_EQ(dlg.GetOwnerHwnd(), maskHwnd);
            return 1;
        };
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_FALSE(IsWindow(maskHwnd));
        EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(Main()));
        // The owner becomes the foreground window in both cases; the keyboard focus returns to it
        // only if it had it before.
        EXPECT_EQ(GetForegroundWindow(), Main());
        EXPECT_EQ(GetFocus() == Main(), c.ownerFocused);
    }
}

TEST_F(SDlgBaseModalTest, TheOwnerFollowsTheTopOwnerAndFallsBackToTheMainWindow) {
    const struct {
        const char* name;
        int show;
        bool fromTopOwner;  // DoModal(GetTopOwner()) rather than DoModal()
        bool wantMaskOverMain;
        bool wantOwnedByMain;  // without a mask
    } kCases[] = {
        {"minimised main: the top owner is the desktop, no mask", SW_MINIMIZE, true, false, false},
        {"minimised main: without an owner the main window is masked anyway", SW_MINIMIZE, false, true, false},
        {"hidden main: without an owner it owns the dialog, unmasked", SW_HIDE, false, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ShowWindow(Main(), c.show);
        // A minimised or hidden main window doesn't count as a top owner, so the answer is the
        // desktop in each of the three cases.
        EXPECT_EQ(Stack().GetTopOwner(), GetDesktopWindow());
        StackDlg dlg(L"D", &m_log, Main());
        HWND maskOwner = nullptr, owner = nullptr;
        m_onShown[&dlg] = [&]() -> std::optional<INT_PTR> {
            maskOwner = dlg.GetMaskOwner();
            owner = dlg.GetOwnerHwnd();
            return 1;
        };
        // The two calls differ: the first passes the desktop on as the owner, while the second
        // leaves the choice to the dialog, which falls back to the main window.
        EXPECT_EQ(c.fromTopOwner ? dlg.DoModal(Stack().GetTopOwner()) : dlg.DoModal(), 1);
        EXPECT_EQ(maskOwner, c.wantMaskOverMain ? Main() : nullptr);
        // The owner is checked only where it is the main window itself. When a mask lies between
        // them, the mask is the owner and the check on maskOwner covers the case.
        if (c.wantOwnedByMain) {
            EXPECT_EQ(owner, Main());
        }
        if (c.fromTopOwner) {
            EXPECT_EQ(owner, GetDesktopWindow());
        }
        EXPECT_TRUE(IsWindowEnabled(Main()));
    }
}

TEST_F(SDlgBaseModalTest, TheMaskFollowsAMovedOwnerWithin500Ms) {
    StackDlg dlg(L"D", &m_log, Main());
    CRect early, late;
    WhenShown(dlg, [&] {
        SetWindowPos(Main(), nullptr, 300, 50, 400, 300, SWP_NOZORDER);
        // The virtual clock makes the limit exact: one millisecond before the tick the mask must
        // still be at its old place, and one more must move it.
        m_clock->Advance(SDlgBase::kMaskFollowMs - 1);
        early = RectOf(dlg.GetMaskWnd()->GetHwnd());
        m_clock->Advance(1);
        late = RectOf(dlg.GetMaskWnd()->GetHwnd());
        dlg.EndDialog(1);
    });
    dlg.DoModal();
    EXPECT_EQ(early, CRect(93, 93, 907, 707));
    // The main window moved to (300, 50) with 400 by 300, so it covers (300, 50, 700, 350), and
    // the mask adds 7 on each side.
    EXPECT_EQ(late, CRect(293, 43, 707, 357));
}

TEST_F(SDlgBaseModalTest, ADialogWhoseWindowCannotBeMadeLeavesTheStackAtOnce) {
    StackDlg a(L"A", &m_log, Main()), broken(L"broken", &m_log, Main(), L"LAYOUT:missing");
    // The layout doesn't exist, so no window comes up and no EndDialog will clean up. DoModal
    // itself has to take the dialog off the stack and enable the main window again.
    EXPECT_EQ(broken.DoModal(), 0);
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_EQ(broken.GetMaskWnd(), nullptr);

    // An owner that died: the window is refused before it exists, so it never ends either.
    HWND deadOwner = nullptr;
    {
        // The window dies with this scope, which leaves a handle that no longer names a window.
        TestWindow gone;
        deadOwner = gone.Handle();
    }
    EXPECT_EQ(a.DoModal(deadOwner), 0);
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(Main()));
    m_log.clear();

    WhenShown(a, [&] {
        EXPECT_EQ(broken.DoModal(), 0);
        EXPECT_EQ(a.DoModal(), 0);  // running already: refused, and A stays open
        EXPECT_TRUE(a.IsInModalLoop());
        // Both failed calls must undo only what they did themselves: A stays in the stack and
        // usable, and the main window stays disabled for it.
        EXPECT_EQ(Stack().GetDialogs(), (std::vector<IDlgRecall*>{&a}));
        EXPECT_FALSE(IsWindowEnabled(Main()));
        EXPECT_TRUE(a.IsWindowEnabled());
        a.EndDialog(1);
    });
    EXPECT_EQ(a.DoModal(), 1);
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

TEST_F(SDlgBaseModalTest, ADialogEndingWhileItInitialisesNeverShowsAndReturnsItsCode) {
    StackDlg dlg(L"D", &m_log, Main());
    dlg.endAtInit = 7;
    bool shown = false;
    // The hook runs when a dialog is shown, so `shown` staying false proves that this one never
    // got that far.
    m_onShown[&dlg] = [&]() -> std::optional<INT_PTR> {
        shown = true;
        return 1;
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(Main()));
    // The main window was already disabled when initialisation began, so even this early end must
    // enable it again.
    EXPECT_EQ(m_log, (Log{L"D:end 7 main=0"}));
}

TEST_F(SDlgBaseModalTest, FiltersAddedWhileModalFilterTheDialogsOwnLoop) {
    struct Counter : SOUI::IMessageFilter {
        int seen = 0;
        // Returning FALSE lets the message go on to its window; otherwise the action that ends the
        // dialog would not run.
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == kRunLater) ++seen;
            return FALSE;
        }
    } inDialog, inMain;
    StackDlg dlg(L"D", &m_log, Main());
    m_onShown[&dlg] = [&]() -> std::optional<INT_PTR> {
        dlg.GetMsgLoop()->AddMessageFilter(&inDialog);
        m_kit.App().GetMsgLoop()->AddMessageFilter(&inMain);
        // Posted after both filters are in place, so exactly one kRunLater message passes while
        // they listen, and the dialog's loop is the one that takes it.
        Later([&] { dlg.EndDialog(1); });
        return std::nullopt;
    };
    dlg.DoModal();
    EXPECT_EQ(inDialog.seen, 1);
    EXPECT_EQ(inMain.seen, 0);
    // The application's loop outlives this local filter, so it must let go of it before the test
    // returns.
    m_kit.App().GetMsgLoop()->RemoveMessageFilter(&inMain);
}

TEST_F(SDlgBaseTest, DuringTheModalRunTheTooltipManagerFiltersTheDialogsOwnLoopOnly) {
    // Counts the tooltips it makes and destroys. It is set before the dialog is made, so the
    // dialog's first tooltip comes from it.
    auto factory = std::make_shared<uikit_testing::CountingTipFactory>();
    m_kit.App().SetToolTipFactory(factory);
    SOUI::SMessageLoop* mainLoop = m_kit.App().GetMsgLoop();
    SDlgBase dlg(L"LAYOUT:test_dlg");
    SOUI::IToolTip* manager = nullptr;
    SOUI::SMessageLoop* modalLoop = nullptr;
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        manager = d.GetToolTip();
        modalLoop = d.GetMsgLoop();
        EXPECT_NE(dynamic_cast<SOUI::SMgrTooltip*>(manager), nullptr);
        EXPECT_TRUE(uikit_testing::IsFilterOf(modalLoop, manager));
        EXPECT_FALSE(uikit_testing::IsFilterOf(mainLoop, manager));
        // By the time the dialog is shown, the manager has taken the place of the tooltip from the
        // factory, and that one must already be destroyed.
        EXPECT_EQ(factory->destroyed, 1);  // the kit's own tooltip of the dialog
        return 1;
    });
    // Stops the test if the hook never ran, since the next line calls through this pointer.
    ASSERT_NE(modalLoop, nullptr);
    EXPECT_FALSE(modalLoop->RemoveMessageFilter(manager));  // compared only: the manager is gone
    EXPECT_FALSE(mainLoop->RemoveMessageFilter(manager));
    // Whatever the factory made during the run must be destroyed by now, although the dialog
    // object itself still exists.
    EXPECT_EQ(factory->destroyed, factory->created);
}
