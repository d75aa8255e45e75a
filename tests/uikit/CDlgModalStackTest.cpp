/*
 * Exercises the shared stack of modal dialogs: how it disables and enables the registered windows,
 * how it recalls dialogs, and which window it offers as owner. Fake dialogs are pushed and popped,
 * and their Recall logs the stack size before popping itself, so one log shows both the order of
 * the recalls and how far the stack had been cut by then. The stack is a singleton, so the fixture
 * resets it before and after each test.
 */
#include "CDlgModalStack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"

using testing_support::TestWindow;

namespace {

using Log = std::vector<std::wstring>;

// A dialog on the stack that logs its recall and leaves the stack as a real one does.
class FakeDlg : public IDlgRecall {
public:
    FakeDlg(std::wstring name, Log* log) : m_name(std::move(name)), m_log(log) {}
    int Recall() override {
        // The size is read before the pop, so the log tells whether the stack was cut before the
        // recall or only by it.
        m_log->push_back(m_name + L":recall stack=" + std::to_wstring(CDlgModalStack::Instance().GetDialogs().size()));
        // A nested Pop during a recall finds this dialog already off the stack and therefore
        // changes nothing.
        return CDlgModalStack::Instance().Pop(this);
    }
    // Null once Destroy has run, which is how a test stages a dialog whose window is gone while
    // its object is still on the stack.
    HWND GetHwnd() const override { return m_window != nullptr ? m_window->Handle() : nullptr; }

    void Show(int cmd = SW_SHOWNORMAL) const { ShowWindow(GetHwnd(), cmd); }
    void Destroy() { m_window.reset(); }

private:
    std::wstring m_name;
    Log* m_log;
    std::unique_ptr<TestWindow> m_window = std::make_unique<TestWindow>();
};

class CDlgModalStackTest : public ::testing::Test {
protected:
    void SetUp() override { CDlgModalStack::ResetForTesting(); }
    // A test may end with a dialog still pushed, and the body's locals are gone by now, so this
    // keeps such entries out of the next test.
    void TearDown() override { CDlgModalStack::ResetForTesting(); }

    CDlgModalStack& Stack() { return CDlgModalStack::Instance(); }

    // Shared by the fakes of a test so that the order across dialogs can be compared. It outlives
    // them, since they are locals of the test body.
    Log m_log;
};

}  // namespace

TEST_F(CDlgModalStackTest, PushDisablesTheRegisteredWindowsAndPopOfTheLastEnablesThem) {
    TestWindow main;
    TestWindow other;
    Stack().RegisterWindow(main.Handle());
    Stack().RegisterWindow(other.Handle());
    FakeDlg a(L"A", &m_log);
    // The numbers tell a push from a pop, not success from failure: a null push also gives 101,
    // and popping an unknown dialog still gives 100.
    EXPECT_EQ(Stack().Push(&a), 101);
    EXPECT_FALSE(IsWindowEnabled(main.Handle()));
    EXPECT_FALSE(IsWindowEnabled(other.Handle()));
    EXPECT_EQ(Stack().Push(nullptr), 101);  // nothing added, the windows stay disabled
    EXPECT_EQ(Stack().GetDialogs().size(), 1u);
    EXPECT_EQ(Stack().Pop(&a), 100);
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_TRUE(IsWindowEnabled(other.Handle()));
    EXPECT_TRUE(Stack().IsEmpty());
}

TEST_F(CDlgModalStackTest, PopRecallsTheLaterDialogsNewestFirstAfterCuttingTheStack) {
    TestWindow main;
    Stack().RegisterWindow(main.Handle());
    FakeDlg a(L"A", &m_log), b(L"B", &m_log), c(L"C", &m_log), d(L"D", &m_log);
    for (FakeDlg* dlg : {&a, &b, &c, &d}) Stack().Push(dlg);
    c.Destroy();  // a recalled dialog whose window is gone is skipped

    // The stack A, B, C, D is cut to A first, then the dialogs after B are recalled from the end.
    // D sees one entry left, C has no window and is passed over, and B itself is not recalled
    // because it is the one leaving.
    EXPECT_EQ(Stack().Pop(&b), 100);
    EXPECT_EQ(m_log, (Log{L"D:recall stack=1"}));
    ASSERT_EQ(Stack().GetDialogs(), std::vector<IDlgRecall*>{&a});
    EXPECT_FALSE(IsWindowEnabled(main.Handle()));  // A is still open

    Stack().Push(&b);
    Stack().Push(&d);
    m_log.clear();
    // Now A, B, D: popping the oldest empties the stack before D and B are recalled, so both log 0
    // and the windows come back.
    Stack().Pop(&a);
    EXPECT_EQ(m_log, (Log{L"D:recall stack=0", L"B:recall stack=0"}));
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
}

TEST_F(CDlgModalStackTest, RecallAllEndsEveryOpenDialogNewestFirstAndEnablesTheWindows) {
    TestWindow main;
    Stack().RegisterWindow(main.Handle());
    FakeDlg a(L"A", &m_log), b(L"B", &m_log), c(L"C", &m_log);
    for (FakeDlg* dlg : {&a, &b, &c}) Stack().Push(dlg);
    b.Destroy();  // gone already: nothing to end
    // The stack is emptied before the first recall; otherwise C would have logged 3. Unlike Pop,
    // this recalls the oldest dialog too.
    Stack().RecallAll();
    EXPECT_EQ(m_log, (Log{L"C:recall stack=0", L"A:recall stack=0"}));
    EXPECT_TRUE(Stack().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
}

TEST_F(CDlgModalStackTest, PoppingWhatIsNotOnTheStackChangesNothing) {
    TestWindow main;
    Stack().RegisterWindow(main.Handle());
    FakeDlg a(L"A", &m_log), stranger(L"X", &m_log);
    Stack().Push(&a);
    // The stranger is not recalled and neither is A, so the log stays empty and the window stays
    // disabled.
    EXPECT_EQ(Stack().Pop(&stranger), 100);
    EXPECT_EQ(Stack().Pop(nullptr), 100);
    EXPECT_EQ(Stack().GetDialogs().size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(main.Handle()));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(CDlgModalStackTest, RegisteringDisablesAtOnceWhileADialogIsOpenAndKeepsOneEntry) {
    TestWindow early;
    TestWindow late;
    Stack().RegisterWindow(early.Handle());
    // The same handle again and a null handle are both ignored, leaving one entry.
    Stack().RegisterWindow(early.Handle());
    Stack().RegisterWindow(nullptr);
    EXPECT_EQ(Stack().GetWindows(), std::vector<HWND>{early.Handle()});
    EXPECT_TRUE(IsWindowEnabled(early.Handle()));  // no dialog yet

    FakeDlg a(L"A", &m_log);
    Stack().Push(&a);
    // A window that turns up while a dialog is open has to be disabled here, because the disabling
    // done by Push is already past.
    Stack().RegisterWindow(late.Handle());
    EXPECT_FALSE(IsWindowEnabled(late.Handle()));
    Stack().RegisterWindow(late.Handle());
    EXPECT_EQ(Stack().GetWindows(), (std::vector<HWND>{early.Handle(), late.Handle()}));
    Stack().Pop(&a);
    EXPECT_TRUE(IsWindowEnabled(late.Handle()));
}

// The search runs from the newest dialog down, then from the newest window down, and takes the
// first that is visible and not minimised. For "vm" that is dialog 0, since dialog 1 is minimised.
TEST_F(CDlgModalStackTest, TheTopOwnerIsTheNewestOpenDialogElseWindowElseTheDesktop) {
    // Window states: 'v' visible, 'm' minimised (visible), 'h' hidden.
    const struct {
        const char* name;
        const char* dialogs;  // oldest first
        const char* windows;  // registration order
        int wantDialog;       // index into dialogs, or -1
        int wantWindow;       // index into windows, or -1 (with no dialog: the desktop)
    } kCases[] = {
        {"newest visible dialog", "vv", "v", 1, -1},
        {"minimised newest dialog is passed over", "vm", "v", 0, -1},
        {"hidden dialogs fall back to the window", "hh", "v", -1, 0},
        {"newest open registered window", "", "vv", -1, 1},
        {"minimised newest window is passed over", "", "vm", -1, 0},
        {"minimised main window alone gives the desktop", "", "m", -1, -1},
        {"nothing open gives the desktop", "h", "h", -1, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The dialogs and windows of the previous row died at the end of its loop turn, so their
        // entries must go before new ones are added.
        CDlgModalStack::ResetForTesting();
        // Held by pointer because the stack keeps the address of each dialog, which must not move
        // as the vector grows.
        std::vector<std::unique_ptr<FakeDlg>> dialogs;
        std::vector<std::unique_ptr<TestWindow>> windows;
        // Nothing is done for 'h': a new TestWindow is still hidden.
        const auto show = [](HWND hwnd, char state) {
            if (state == 'v') ShowWindow(hwnd, SW_SHOWNORMAL);
            if (state == 'm') ShowWindow(hwnd, SW_MINIMIZE);
        };
        for (const char* s = c.dialogs; *s != '\0'; ++s) {
            dialogs.push_back(std::make_unique<FakeDlg>(L"d", &m_log));
            show(dialogs.back()->GetHwnd(), *s);
            Stack().Push(dialogs.back().get());
        }
        for (const char* s = c.windows; *s != '\0'; ++s) {
            windows.push_back(std::make_unique<TestWindow>());
            show(windows.back()->Handle(), *s);
            // Dialogs were pushed first, so in the "hh" row this window is disabled on registering
            // and is still the expected owner: being disabled does not rule a window out.
            Stack().RegisterWindow(windows.back()->Handle());
        }
        // At most one of the two indexes is set in each row, so the desktop stands unless one of
        // them replaces it.
        HWND want = GetDesktopWindow();
        if (c.wantDialog >= 0) want = dialogs[c.wantDialog]->GetHwnd();
        if (c.wantWindow >= 0) want = windows[c.wantWindow]->Handle();
        EXPECT_EQ(Stack().GetTopOwner(), want);
    }
}
