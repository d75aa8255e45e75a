/*
 * Runs modal dialogs and checks which number DoModal returns for each way they can end. A hook
 * installed for the length of a test is called once the dialog is on the screen. It either answers
 * at once, which ends the dialog with that value, or queues messages and returns an empty
 * optional, after which the dialog's own loop runs until one of them ends it. The fixture writes
 * the layouts before a dialog is made, since DoModal finds them by name and returns 0 when there
 * is none.
 */
#include "SHostDialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;
using testing_support::TestWindow;

namespace {

// The commands of ids 1, 2 and 8 end the dialog with the id as its result; id 9 is there to show
// that another id leaves it open. The first three buttons cover x 10 to 50, 60 to 100 and 110 to
// 150, at y 10 to 30.
const char kTip[] =
    "<SOUI width='200' height='100'><root>"
    "<button name='btnOk' id='1' pos='10,10' size='40,20'/>"
    "<button name='btnCancel' id='2' pos='60,10' size='40,20'/>"
    "<button name='btnClose' id='8' pos='110,10' size='40,20'/>"
    "<button name='btnOther' id='9' pos='160,10' size='30,20'/>"
    "<keyeater name='eater' pos='10,50' size='40,20'/>"
    "</root></SOUI>";

const char kNoCancel[] =
    "<SOUI width='200' height='100'><root><button name='btnOk' id='1' pos='10,10' size='40,20'/></root></SOUI>";

// A focusable widget that keeps Enter for itself.
class SKeyEater : public SWindow {
    SOUI_CLASS_NAME(SKeyEater, SWindow, L"keyeater")
public:
    SKeyEater() { m_bFocusable = true; }
    UINT OnGetDlgCode() const override { return SC_WANTRETURN; }
};

// Installs a modal hook for one scope.
class ScopedModalHook {
public:
    explicit ScopedModalHook(SHostDialog::ModalHook hook) { SHostDialog::SetModalHook(std::move(hook)); }
    // The hook belongs to the class, not to one dialog, so it would outlive the test. Clearing it
    // here, before the locals declared above the guard die, keeps their captured references from
    // being used later.
    ~ScopedModalHook() { SHostDialog::SetModalHook(nullptr); }
};

// A dialog that can end itself while it initialises.
class InitEndingDialog : public SHostDialog {
public:
    using SHostDialog::SHostDialog;
    INT_PTR endAtInit = 0;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        // The end is recorded before the base sees WM_INITDIALOG, and the message is still passed
        // on, so the base meets a dialog that is already ending.
        if (m == WM_INITDIALOG && endAtInit != 0) EndDialog(endAtInit);
        return SHostDialog::ProcessWindowMessage(h, m, w, l, r, id);
    }
};

// A dialog that opens another one from its own loop when it receives kOpen.
class OpeningDialog : public SHostDialog {
public:
    static constexpr UINT kOpen = WM_USER + 1;
    using SHostDialog::SHostDialog;
    std::function<void()> onOpen;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == kOpen) {
            // Blocks until the inner DoModal returns, so the outer loop stands still below it.
            // onOpen must be set before kOpen arrives, because calling an empty std::function
            // throws.
            onOpen();
            r = 0;
            return TRUE;
        }
        return SHostDialog::ProcessWindowMessage(h, m, w, l, r, id);
    }
};

class HostDialogTest : public ::testing::Test {
protected:
    HostDialogTest() {
        kit.app().RegisterWindowClass<SKeyEater>();
        kit.WriteRes("layout", "xml_tip.xml", kTip);
        kit.WriteRes("layout", "nocancel.xml", kNoCancel);
    }
    KitTestApp kit;
    testing_support::LoopWatchdog watchdog;
};

// Posts `msgs` to the dialog from the hook and lets its loop run.
std::optional<INT_PTR> PostAll(SHostDialog* dlg, std::vector<std::pair<UINT, WPARAM>> msgs) {
    // Posted, not sent: the messages wait in the queue until the hook has returned and the loop
    // starts to read it.
    for (const auto& m : msgs) PostMessageW(dlg->GetHwnd(), m.first, m.second, 0);
    return std::nullopt;
}

}  // namespace

TEST_F(HostDialogTest, EndCodesComeFromTheWayTheDialogEnds) {
    const struct {
        const char* what;
        const wchar_t* layout;
        std::function<std::optional<INT_PTR>(SHostDialog*)> act;
        INT_PTR want;
    } kCases[] = {
        {"hook answers", L"LAYOUT:xml_tip", [](SHostDialog*) { return std::optional<INT_PTR>(1); }, 1},
        {"close message", L"LAYOUT:xml_tip", [](SHostDialog* d) { return PostAll(d, {{WM_CLOSE, 0}}); }, 2},
        {"escape presses id 2", L"LAYOUT:xml_tip", [](SHostDialog* d) { return PostAll(d, {{WM_KEYDOWN, VK_ESCAPE}}); },
         2},
        {"enter presses id 1", L"LAYOUT:xml_tip", [](SHostDialog* d) { return PostAll(d, {{WM_KEYDOWN, VK_RETURN}}); },
         1},
        {"escape without id 2 does nothing", L"LAYOUT:nocancel",
         [](SHostDialog* d) { return PostAll(d, {{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYDOWN, VK_RETURN}}); }, 1},
        {"focused widget keeps enter", L"LAYOUT:xml_tip",
         [](SHostDialog* d) {
             // The key goes to the focused widget. Enter is kept by it, and the Escape behind it
             // gives 2; had Enter reached id 1, the result would be 1.
             d->FindChildByName(L"eater")->SetFocus();
             return PostAll(d, {{WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}});
         },
         2},
        {"command from id 8", L"LAYOUT:xml_tip",
         [](SHostDialog* d) {
             // Runs at once, inside the hook, so the dialog has already ended with 8 when the
             // empty answer comes back.
             d->FindChildByName(L"btnClose")->FireCommand();
             return std::optional<INT_PTR>();
         },
         8},
        {"other commands do not end it", L"LAYOUT:xml_tip",
         [](SHostDialog* d) {
             d->FindChildByName(L"btnOther")->FireCommand();
             return PostAll(d, {{WM_CLOSE, 0}});
         },
         2},
        {"destroyed without a result", L"LAYOUT:xml_tip",
         [](SHostDialog* d) {
             d->DestroyWindow();
             return std::optional<INT_PTR>();
         },
         8},
        {"first end wins", L"LAYOUT:xml_tip",
         [](SHostDialog* d) {
             // 5 is recorded first; neither the 6 nor the hook's own answer 7 may replace it.
             d->EndDialog(5);
             d->EndDialog(6);
             return std::optional<INT_PTR>(7);
         },
         5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SStringW seenLayout;
        ScopedModalHook hook([&](SHostDialog* d, const SStringW& layout) {
            seenLayout = layout;
            EXPECT_TRUE(d->IsWindowVisible());
            return c.act(d);
        });
        SHostDialog dlg(c.layout);
        EXPECT_EQ(dlg.DoModal(), c.want);
        EXPECT_EQ(seenLayout, SStringW(c.layout));
        EXPECT_FALSE(dlg.IsWindow());
    }
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(HostDialogTest, ClickingTheButtonsEndsTheLoopWithTheirIds) {
    for (const auto& [x, want] : {std::pair<int, INT_PTR>{20, 1}, {70, 2}, {120, 8}}) {
        SCOPED_TRACE(want);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        ScopedModalHook hook([x = x](SHostDialog* d, const SStringW&) {
            PostMessageW(d->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 15));
            PostMessageW(d->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, 15));
            return std::optional<INT_PTR>();
        });
        SHostDialog dlg(L"LAYOUT:xml_tip");
        EXPECT_EQ(dlg.DoModal(), want);
    }
}

TEST_F(HostDialogTest, TheOwnerIsDisabledWhileModalAndEnabledAfter) {
    TestWindow owner;
    ::ShowWindow(owner.Handle(), SW_SHOW);
    // Starts as true so that a hook that was never called fails the test.
    bool ownerEnabledInLoop = true;
    HWND dialogOwner = nullptr;
    ScopedModalHook hook([&](SHostDialog* d, const SStringW&) {
        ownerEnabledInLoop = IsWindowEnabled(owner.Handle()) != FALSE;
        dialogOwner = d->GetOwnerHwnd();
        return std::optional<INT_PTR>(1);
    });
    SHostDialog dlg(L"LAYOUT:xml_tip");
    EXPECT_EQ(dlg.DoModal(owner.Handle()), 1);
    EXPECT_FALSE(ownerEnabledInLoop);
    EXPECT_EQ(dialogOwner, owner.Handle());
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));

    // An owner that was disabled before stays disabled.
    EnableWindow(owner.Handle(), FALSE);
    SHostDialog again(L"LAYOUT:xml_tip");
    EXPECT_EQ(again.DoModal(owner.Handle()), 1);
    EXPECT_FALSE(IsWindowEnabled(owner.Handle()));
}

TEST_F(HostDialogTest, ADialogThatCannotBeCreatedReturnsZeroAndFreesTheOwner) {
    TestWindow owner;
    bool hookCalled = false;
    ScopedModalHook hook([&](SHostDialog*, const SStringW&) {
        hookCalled = true;
        return std::optional<INT_PTR>(1);
    });
    SHostDialog dlg(L"LAYOUT:missing");
    EXPECT_EQ(dlg.DoModal(owner.Handle()), 0);
    EXPECT_FALSE(hookCalled);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

TEST_F(HostDialogTest, ADialogEndedWhileInitialisingIsNeverShown) {
    bool hookCalled = false;
    ScopedModalHook hook([&](SHostDialog*, const SStringW&) {
        hookCalled = true;
        return std::optional<INT_PTR>(1);
    });
    InitEndingDialog dlg(L"LAYOUT:xml_tip");
    dlg.endAtInit = 42;
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_FALSE(hookCalled);
}

TEST_F(HostDialogTest, NestedDialogsEndInnerFirstAndTheOuterEndStaysRecorded) {
    OpeningDialog outer(L"LAYOUT:xml_tip");
    SHostDialog inner(L"LAYOUT:nocancel");
    std::vector<std::wstring> order;
    INT_PTR innerResult = -1;
    outer.onOpen = [&] {
        innerResult = inner.DoModal(outer.GetHwnd());
        order.push_back(L"inner returned");
    };
    ScopedModalHook hook([&](SHostDialog* d, const SStringW&) -> std::optional<INT_PTR> {
        // One hook serves both dialogs, so the address tells which one has just opened.
        if (d == &outer) {
            PostMessageW(d->GetHwnd(), OpeningDialog::kOpen, 0, 0);
            return std::nullopt;
        }
        EXPECT_FALSE(IsWindowEnabled(outer.GetHwnd()));
        outer.EndDialog(3);  // the outer loop runs below this one and ends when control is back in it
        order.push_back(L"outer ended");
        return std::optional<INT_PTR>(4);
    });
    EXPECT_EQ(outer.DoModal(), 3);
    EXPECT_EQ(innerResult, 4);
    // The inner dialog's hook ends the outer one first, but that only records 3. The inner DoModal
    // returns 4, onOpen finishes, and only then does the outer loop see its end.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"outer ended", L"inner returned"}));
}
