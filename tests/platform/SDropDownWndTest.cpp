/*
 * Opens a drop-down over a host window and checks which messages close it, which of them are
 * eaten, and what its owner hears about it. The owner widget logs creation and destruction as
 * strings, and the tests compare that log with the window's state. Messages go through the app
 * loop's filters first and are dispatched only if no filter eats them, because the drop-down
 * watches for Esc and outside presses there, even when they are aimed at other windows.
 */
#include "SDropDownWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitTestApp.h"
#include "SHostMsgIds.h"
#include "SOffscreenPresenter.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;
using testing_support::TestWindow;

namespace {

// A widget that opens drop-downs and records what they tell it.
class OwnerWnd : public SWindow, public ISDropDownOwner {
public:
    SWindow* GetDropDownOwner() override { return this; }
    // Checking the window inside the callback records whether it already existed when the owner
    // was told, which a check after Create could not show.
    void OnCreateDropDown(SDropDownWnd* pDropDown) override {
        events.push_back(pDropDown->IsWindow() ? "create" : "create without window");
    }
    // The exit code must already be set when this runs: the log reads "destroy 1" for IDOK and
    // "destroy 2" for IDCANCEL.
    void OnDestroyDropDown(SDropDownWnd* pDropDown) override {
        events.push_back("destroy " + std::to_string(pDropDown->GetExitCode()));
    }
    std::vector<std::string> events;
};

// Builds a 300 x 200 host at (100,100) with the owner widget in its root, and a drop-down that is
// constructed but not yet created, so a test can choose its rectangle.
class DropDownWndTest : public ::testing::Test {
protected:
    DropDownWndTest() {
        kit.WriteRes("layout", "main.xml", "<SOUI width='300' height='200'><root/></SOUI>");
        EXPECT_NE(host.Create(nullptr, WS_POPUP, 0, 100, 100, 300, 200), nullptr);
        auto made = std::make_unique<OwnerWnd>();
        owner = made.get();
        // The root takes over the widget here; the raw owner pointer stays valid as long as the
        // host's tree does.
        host.GetRoot()->InsertChild(made.release());
        drop = std::make_unique<SDropDownWnd>(owner);
    }
    // A message as a running loop sees it; true when a filter ate it.
    bool Offer(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        // The cursor point is left at (0,0), so a test gives mouse positions through lParam alone.
        MSG m{hwnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}};
        const bool eaten = kit.app().GetMsgLoop()->PreTranslateMessage(&m) != FALSE;
        if (!eaten) DispatchMessageW(&m);
        return eaten;
    }

    KitTestApp kit;
    SHostWnd host{L"LAYOUT:main"};
    OwnerWnd* owner = nullptr;  // owned by the host's root
    // Declared last and so destroyed first: closing an open drop-down calls back into the owner,
    // which must still be alive.
    std::unique_ptr<SDropDownWnd> drop;
};

}  // namespace

TEST_F(DropDownWndTest, CreateShowsAToolWindowAtTheRectangleOwnedByTheOwnersHost) {
    ASSERT_TRUE(drop->Create(CRect(120, 140, 270, 230)));
    CRect rc;
    drop->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(120, 140, 270, 230));
    EXPECT_TRUE(drop->IsWindowVisible());
    EXPECT_TRUE(drop->IsToolWindow());
    EXPECT_EQ(drop->GetOwnerHwnd(), host.GetHwnd());
    // Sharing the host's loop is what lets one filter see input for the host and for the
    // drop-down.
    EXPECT_EQ(drop->GetMsgLoop(), host.GetMsgLoop());
    EXPECT_EQ(owner->events, std::vector<std::string>{"create"});
    EXPECT_NE(GetForegroundWindow(), drop->GetHwnd());  // shown without taking the activation
    // It holds the input, so presses outside it reach its filter wherever they land.
    auto* presenter = dynamic_cast<SOffscreenPresenter*>(drop->GetPresenter());
    ASSERT_NE(presenter, nullptr);
    EXPECT_TRUE(presenter->IsHoldingInput());
}

TEST_F(DropDownWndTest, EscOutsidePressesAndALostHoldCloseItActivationChangesDoNot) {
    TestWindow other;
    // The drop-down gets a new handle in each case, so the table holds markers that are turned
    // into real handles inside the loop.
    const HWND kHost = nullptr;   // stands for the owner's host
    const HWND kDrop = reinterpret_cast<HWND>(1);  // stands for the drop-down itself
    // Closing and eating are separate results: Esc and outside presses do both, while a lost hold
    // closes the drop-down but lets the message through. Under capture a press outside still
    // arrives at the drop-down with client coordinates, so x = -5 with the left edge at 110 means
    // screen x 105.
    const struct {
        const char* what;
        HWND target;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool closes;
        bool eaten;
    } kCases[] = {
        {"Esc in the owner", kHost, WM_KEYDOWN, VK_ESCAPE, 0, true, true},
        {"Esc in the drop-down", kDrop, WM_KEYDOWN, VK_ESCAPE, 0, true, true},
        {"another key", kHost, WM_KEYDOWN, VK_DOWN, 0, false, false},
        {"press in the owner", kHost, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), true, true},
        {"right press in the owner", kHost, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5), true, true},
        {"press in another window", other.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), true, true},
        {"press inside", kDrop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), false, false},
        {"press beside it (captured)", kDrop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 10), true, true},
        {"mouse move in the owner", kHost, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), false, false},
        {"hold lost", kDrop, UM_HOST_HOLDLOST, 0, 0, true, false},
        {"another window's hold lost", other.Handle(), UM_HOST_HOLDLOST, 0, 0, false, false},
        // Focus moves before the first click without a window manager: they close nothing.
        {"owner deactivated", kHost, WM_ACTIVATE, WA_INACTIVE, 0, false, false},
        {"drop-down deactivated", kDrop, WM_ACTIVATE, WA_INACTIVE, 0, false, false},
        {"another window activated", other.Handle(), WM_ACTIVATE, WA_ACTIVE, 0, false, false},
        {"drop-down activated", kDrop, WM_ACTIVATE, WA_ACTIVE, 0, false, false},
        {"owner activated", kHost, WM_ACTIVATE, WA_ACTIVE, 0, false, false},
        {"another window deactivated", other.Handle(), WM_ACTIVATE, WA_INACTIVE, 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // This comes before the log is cleared, because destroying a drop-down that is still open
        // logs one more "destroy".
        drop.reset();  // the previous case's, open or not
        owner->events.clear();
        drop = std::make_unique<SDropDownWnd>(owner);
        ASSERT_TRUE(drop->Create(CRect(110, 138, 260, 238)));
        // Kept aside because the message may destroy the window, and the old handle is then what
        // IsWindow has to be asked about.
        const HWND dropHwnd = drop->GetHwnd();
        const HWND target = c.target == kHost ? host.GetHwnd() : c.target == kDrop ? dropHwnd : c.target;
        EXPECT_EQ(Offer(target, c.msg, c.wParam, c.lParam), c.eaten);
        EXPECT_EQ(IsWindow(dropHwnd) == FALSE, c.closes);
        // Closing by the filter ends with IDCANCEL, which is 2.
        const std::vector<std::string> closed = {"create", "destroy 2"};
        EXPECT_EQ(owner->events, c.closes ? closed : std::vector<std::string>{"create"});
        // Once closed it filters nothing more.
        if (c.closes) { EXPECT_FALSE(Offer(host.GetHwnd(), WM_KEYDOWN, VK_ESCAPE)); }
    }
}

TEST_F(DropDownWndTest, ARunningLoopClosesItOnEsc) {
    ASSERT_TRUE(drop->Create(CRect(110, 138, 260, 238)));
    const HWND dropHwnd = drop->GetHwnd();
    // Queued ahead of the quit, so Run handles the key before it returns.
    PostMessageW(host.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
    PostQuitMessage(0);
    kit.app().GetMsgLoop()->Run();
    EXPECT_FALSE(IsWindow(dropHwnd));
    const std::vector<std::string> want = {"create", "destroy 2"};
    EXPECT_EQ(owner->events, want);
}

TEST_F(DropDownWndTest, EndingOrDeletingItEmptiesItThroughTheOwnerOnce) {
    ASSERT_TRUE(drop->Create(CRect(110, 138, 260, 238)));
    drop->EndDropDown(IDOK);
    // The first result stands: the exit code stays 1 and the owner gets no second "destroy".
    drop->EndDropDown(IDCANCEL);  // already gone: nothing
    EXPECT_EQ(drop->GetExitCode(), static_cast<UINT>(IDOK));
    std::vector<std::string> want = {"create", "destroy 1"};
    EXPECT_EQ(owner->events, want);

    owner->events.clear();
    drop = std::make_unique<SDropDownWnd>(owner);
    ASSERT_TRUE(drop->Create(CRect(110, 138, 260, 238)));
    const HWND dropHwnd = drop->GetHwnd();
    // Deleting an open drop-down without EndDropDown still tells the owner, with the cancel code
    // 2.
    drop.reset();
    EXPECT_FALSE(IsWindow(dropHwnd));
    want = {"create", "destroy 2"};
    EXPECT_EQ(owner->events, want);
    EXPECT_FALSE(Offer(host.GetHwnd(), WM_KEYDOWN, VK_ESCAPE));  // the filter left with it
}
