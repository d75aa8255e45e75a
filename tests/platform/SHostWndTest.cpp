/*
 * Drives host windows through the Win32 calls and messages that a program or a display would use,
 * then checks what the host, its widgets and its presenter made of them. A typical test creates a
 * host from a named layout, posts input, pumps the queue and reads the result from recorders: a
 * host subclass that notes messages and events, or an off-screen presenter that keeps rectangles,
 * cursor, title, capture and alpha. Layouts, widget classes and factories are set up before
 * Create, because creation uses them. Timer tests run on a virtual clock instead of waiting.
 */
#include "SHostWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "CountingDropTarget.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "PresentRecorder.h"
#include "SButton.h"
#include "SCheckBox.h"
#include "SHostMsgIds.h"
#include "SKitTimerIds.h"
#include "SOffscreenPresenter.h"
#include "STipCtrl.h"
#include "ScopedScreen.h"
#include "ScopedWorkArea.h"
#include "TestWindow.h"
#include "Utf.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// The tests aim at these places: btn covers 10,10 to 60,30, and at the same height plain0 spans x
// 70 to 90, plain5 100 to 120 and chk 130 to 150. fill starts at y 50, and -0 ties its right and
// bottom edges to the parent's, so it shows whether the layout followed a new size.
const char kHostWndLayout[] =
    "<SOUI name='dlg' width='200' height='100' minsize='150,80' trCtx='dlg'>"
    "<root>"
    "<button name='btn' pos='10,10' size='50,20' tip='press me'/>"
    "<window name='plain0' pos='70,10' size='20,20'/>"
    "<window name='plain5' id='5' pos='100,10' size='20,20'/>"
    "<check name='chk' pos='130,10' size='20,20'/>"
    "<window name='fill' pos='0,50,-0,-0'/>"
    "</root>"
    "</SOUI>";

// A host that records its creation sequence, timers and the events that reach it.
class RecordingHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == WM_CREATE || m == WM_INITDIALOG || m == WM_DESTROY) messages.push_back(m);
        if (m == WM_TIMER) timers.push_back(w);
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    BOOL _HandleEvent(EventArgs* e) override {
        // Commands are taken and reported as handled; for other events the FALSE says that nobody
        // here dealt with them.
        if (e->GetEventID() != EVT_CMD) return FALSE;
        events.push_back(std::to_wstring(e->GetEventID()) + L" " + e->nameFrom.str());
        return TRUE;
    }
    std::vector<UINT> messages;
    std::vector<UINT_PTR> timers;
    std::vector<std::wstring> events;
};

// Counts the tooltips it makes and destroys.
class CountingTipFactory : public IToolTipFactory {
public:
    IToolTip* CreateToolTip(HWND hOwner) override {
        ++created;
        return new STipCtrl(hOwner);
    }
    void DestroyToolTip(IToolTip* tip) override {
        ++destroyed;
        // The tip came from new in CreateToolTip, so the factory that made it also deletes it; a
        // host that kept its tip would leave destroyed behind created.
        delete tip;
    }
    int created = 0;
    int destroyed = 0;
};

// A widget that records its timer messages.
class STimerProbe : public SWindow {
    SOUI_CLASS_NAME(STimerProbe, SWindow, L"timerprobe")
public:
    std::vector<int> fired;

protected:
    // The id a widget gets back is its own small number, not the one under which the host's timer
    // runs.
    void OnTimer(char id) override { fired.push_back(id); }
};

class FrameCounter : public ITimelineHandler {
public:
    void OnNextFrame() override { ++frames; }
    int frames = 0;
};

class HostTest : public ::testing::Test {
protected:
    HostTest() { kit.WriteRes("layout", "dlg.xml", kHostWndLayout); }
    KitTestApp kit;
};

}  // namespace

TEST_F(HostTest, CreationLoadsTheLayoutSizesTheWindowAndLaysItOut) {
    auto factory = std::make_shared<CountingTipFactory>();
    // Must come before Create, which asks the factory for the host's tooltip.
    kit.app().SetToolTipFactory(factory);
    RecordingHost host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    EXPECT_EQ(host.messages, std::vector<UINT>{WM_CREATE});
    EXPECT_FALSE(host.IsWindowVisible());
    CRect rc;
    host.GetWindowRect(&rc);
    // No size was passed to Create, so the width and height of the layout decide.
    EXPECT_EQ(rc.Size(), CSize(200, 100));
    // The minsize of 150,80 at a scale of 150 percent: 150 * 1.5 = 225 and 80 * 1.5 = 120.
    EXPECT_EQ(host.GetMinSize(150), CSize(225, 120));
    EXPECT_EQ(host.FindChildByName(L"fill")->GetWindowRect(), CRect(0, 50, 200, 100));
    EXPECT_EQ(host.GetRoot()->GetTrCtx(), SStringW(L"dlg"));
    EXPECT_EQ(factory->created, 1);
    ASSERT_NE(host.GetToolTip(), nullptr);
    EXPECT_TRUE(host.HasDefaultToolTip());
    EXPECT_FALSE(kit.app().GetMsgLoop()->AddMessageFilter(host.GetToolTip()));  // already a filter
    auto* presenter = dynamic_cast<SOffscreenPresenter*>(host.GetPresenter());
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetHwnd(), host.GetHwnd());

    host.SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(host.GetHwnd()));
    host.ShowWindow(SW_SHOW);
    EXPECT_TRUE(presenter->IsShown());
    host.DestroyWindow();
    EXPECT_EQ(host.messages, (std::vector<UINT>{WM_CREATE, WM_INITDIALOG, WM_DESTROY}));
    EXPECT_EQ(factory->destroyed, 1);
    EXPECT_EQ(host.GetToolTip(), nullptr);
    // The widgets outlive the window, so results can be read after it closed.
    EXPECT_NE(host.FindChildByName(L"chk"), nullptr);
}

TEST_F(HostTest, AMissingOrBrokenLayoutGivesNoWindow) {
    kit.WriteRes("layout", "broken.xml", "<SOUI><root>");
    // Three ways to fail: no such resource, XML that never closes its tags, and a name without a
    // type and colon in front. Each must give a null window.
    for (const wchar_t* name : {L"LAYOUT:missing", L"LAYOUT:broken", L"nocolon"}) {
        SCOPED_TRACE(name);
        SHostWnd host(name);
        EXPECT_EQ(host.Create(), nullptr);
        EXPECT_FALSE(host.IsWindow());
    }
    // A failed Create must not leave its host in the application's list.
    EXPECT_TRUE(kit.app().GetHosts().empty());
}

TEST_F(HostTest, ClicksFireCommandsThatReachTheHostUnhandled) {
    RecordingHost host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    auto* chk = host.FindChildByName2<SCheckBox>(L"chk");
    KitTestApp::Click(host, 20, 20);   // button, id 0: always
    KitTestApp::Click(host, 75, 15);   // plain window, id 0: no command
    KitTestApp::Click(host, 105, 15);  // plain window, id 5
    KitTestApp::Click(host, 135, 15);  // check: toggles, then the command
    EXPECT_TRUE(chk->IsChecked());
    // plain0 is missing from the list because it has neither an id nor a widget type that sends a
    // command without one. The order is the order of the clicks.
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"10000 btn", L"10000 plain5", L"10000 chk"}));

    // Pressed on the button, released outside it: no command, no pushed look left.
    host.events.clear();
    auto* btn = host.FindChildByName(L"btn");
    // The press gives btn the capture, so the move and the release at 190,90 still go to it
    // although they lie over fill. The release is outside its rectangle, so it must send nothing.
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    EXPECT_EQ(host.GetCapture(), btn->GetSwnd());
    EXPECT_TRUE(btn->GetState() & WndState_PushDown);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 190, 90, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 190, 90);
    EXPECT_EQ(host.GetCapture(), 0u);
    EXPECT_FALSE(btn->GetState() & WndState_PushDown);
    EXPECT_TRUE(host.events.empty());

    // A disabled widget gets no input.
    btn->EnableWindow(FALSE);
    KitTestApp::Click(host, 20, 20);
    EXPECT_TRUE(host.events.empty());

    // A widget destroyed while it holds the capture does not take the input with it.
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 105, 15, MK_LBUTTON);
    // plain5 held the capture from the press above. If the host kept its SWND, the next click
    // would be sent to a widget that is gone and chk would never hear it.
    host.GetRoot()->DestroyChild(host.FindChildByName(L"plain5"));
    KitTestApp::Click(host, 135, 15);
    EXPECT_EQ(host.events, std::vector<std::wstring>{L"10000 chk"});
}

TEST_F(HostTest, HoverFollowsTheMouseWithEventsStateAndTheTooltipSlot) {
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    SWindow* btn = host.FindChildByName(L"btn");
    std::vector<std::wstring> seen;
    // The two subscriptions name their event in different ways, by id here and by its name below;
    // both must reach the widget.
    btn->SubscribeEvent(EVT_MOUSE_HOVER, FunctorSlot([&](EventArgs*) {
                            seen.push_back(L"hover");
                            return true;
                        }));
    btn->SubscribeEvent(L"on_mouse_leave", FunctorSlot([&](EventArgs*) {
                            seen.push_back(L"leave");
                            return true;
                        }));
    auto* tip = dynamic_cast<STipCtrl*>(host.GetToolTip());
    ASSERT_NE(tip, nullptr);

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 20, 20);
    // The second move stays inside btn, so it must not raise a second hover: seen ends with two
    // hovers for two entries.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 25, 22);
    EXPECT_EQ(host.GetHover(), btn->GetSwnd());
    EXPECT_TRUE(btn->GetState() & WndState_Hover);
    EXPECT_EQ(tip->GetCurrentText(), SStringW(L"press me"));
    // The tip is bound to the widget's rectangle, 10,10 plus 50,20, and not to the pointer.
    EXPECT_EQ(tip->GetCurrentRect(), CRect(10, 10, 60, 30));

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 105, 15);
    EXPECT_FALSE(btn->GetState() & WndState_Hover);
    EXPECT_FALSE(tip->IsShowing());
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 20, 20);
    // The pointer leaves the window without a last move, so only this message can end the hover.
    PostMessageW(host, WM_MOUSELEAVE, 0, 0);
    win32::PumpPending();
    EXPECT_EQ(host.GetHover(), 0u);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"hover", L"leave", L"hover", L"leave"}));
}

TEST_F(HostTest, TabMovesTheFocusInTreeOrderUnlessTheFocusedWidgetWantsIt) {
    // Three stops are expected: a, b inside an unnamed window, and c through its focusable
    // attribute. skip takes no focus, and hidden is left out because it is not visible.
    kit.WriteRes("layout", "focus.xml",
                 "<SOUI width='100' height='100'><root>"
                 "<button name='a' pos='0,0' size='10,10'/>"
                 "<window name='skip' pos='0,20' size='10,10'/>"
                 "<window pos='0,40' size='50,50'><check name='b' pos='0,40' size='10,10'/></window>"
                 "<button name='hidden' visible='0'/>"
                 "<window name='c' focusable='1' pos='20,0' size='10,10'/>"
                 "</root></SOUI>");
    SHostWnd host(L"layout:focus");
    ASSERT_NE(host.Create(), nullptr);
    const auto swnd = [&](const wchar_t* name) { return host.FindChildByName(name)->GetSwnd(); };
    std::vector<std::wstring> order;
    // Four presses over three stops, so the last one shows the wrap from c back to a.
    for (int i = 0; i < 4; ++i) {
        KitTestApp::PressKey(host, VK_TAB);
        order.push_back(SWindow::GetWindowFromSwnd(host.GetFocus())->GetName().str());
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b", L"c", L"a"}));
    // Shift is posted as a key of its own, and PressKey comes before its release, so Tab is
    // handled while Shift counts as down. From a, going back wraps to c.
    PostMessageW(host, WM_KEYDOWN, VK_SHIFT, 0);
    KitTestApp::PressKey(host, VK_TAB);
    PostMessageW(host, WM_KEYUP, VK_SHIFT, 0);
    win32::PumpPending();
    EXPECT_EQ(host.GetFocus(), swnd(L"c"));

    // Pressing a focusable widget focuses it; kill focus clears it.
    KitTestApp::Click(host, 5, 85);  // b sits in its parent's client area
    EXPECT_EQ(host.GetFocus(), swnd(L"b"));
    EXPECT_TRUE(host.FindChildByName(L"b")->IsFocused());
    host.FindChildByName(L"b")->KillFocus();
    EXPECT_EQ(host.GetFocus(), 0u);
}

TEST_F(HostTest, AcceleratorsPressTheirButtons) {
    kit.WriteRes("layout", "accel.xml",
                 "<SOUI width='100' height='100'><root><button name='save' accel='ctrl+s' pos='0,0' size='10,10'/>"
                 "</root></SOUI>");
    RecordingHost host(L"layout:accel");
    ASSERT_NE(host.Create(), nullptr);
    KitTestApp::PressKey(host, 'S');  // without Ctrl: nothing
    EXPECT_TRUE(host.events.empty());
    PostMessageW(host, WM_KEYDOWN, VK_CONTROL, 0);
    KitTestApp::PressKey(host, 'S');
    PostMessageW(host, WM_KEYUP, VK_CONTROL, 0);
    win32::PumpPending();
    EXPECT_EQ(host.events, std::vector<std::wstring>{L"10000 save"});
    EXPECT_EQ(host.FindChildByName(L"save")->SetAttribute(L"accel", L"ctrl+"), E_FAIL);
}

TEST_F(HostTest, WidgetTimersArriveAsTheirOwnMessageAndKitIdsStayOutOfTheProgramsWay) {
    // Time passes only when Advance is called, which makes the number of ticks exact.
    testing_support::ScopedVirtualClock clock;
    kit.app().RegisterWindowClass<STimerProbe>();
    kit.WriteRes("layout", "timer.xml",
                 "<SOUI width='100' height='100'><root><timerprobe name='p'/><timerprobe name='q'/></root></SOUI>");
    RecordingHost host(L"layout:timer");
    ASSERT_NE(host.Create(), nullptr);
    auto* p = static_cast<STimerProbe*>(host.FindChildByName(L"p"));
    auto* q = static_cast<STimerProbe*>(host.FindChildByName(L"q"));
    EXPECT_TRUE(p->SetTimer(3, 100));
    // The same id 3 as p uses: ids belong to the widget, so the two timers must not replace each
    // other.
    EXPECT_TRUE(q->SetTimer(3, 40));
    host.SetTimer(2022072717, 500);  // the program's own timer goes to its map
    clock->Advance(250);
    // In 250 ms a 100 ms timer is due at 100 and 200, so twice; the 40 ms one is due at 40, 80,
    // 120, 160, 200 and 240, so six times.
    EXPECT_EQ(p->fired, (std::vector<int>{3, 3}));
    EXPECT_EQ(q->fired.size(), 6u);
    p->KillTimer(3);
    host.GetRoot()->DestroyChild(q);  // its timer dies with it
    clock->Advance(300);
    EXPECT_EQ(p->fired.size(), 2u);
    // The clock stands at 550, so the 500 ms timer has fired once. The widgets' ticks are not in
    // the list, because they do not reach the map as WM_TIMER.
    EXPECT_EQ(host.timers, std::vector<UINT_PTR>{2022072717});
    EXPECT_EQ(UM_SWNDTIMER, 6456u);
    // The kit's own timer ids begin at 0xC0000000 or higher, above the 2022072717 the program
    // used, so smaller ids stay free for programs.
    EXPECT_GE(kSwndTimerFirst, 0xC0000000u);
    EXPECT_GE(kTimelineTimerId, 0xC0000000u);
}

TEST_F(HostTest, TimelineHandlersGetTenMillisecondFrames) {
    testing_support::ScopedVirtualClock clock;
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    FrameCounter a, b;
    EXPECT_TRUE(host.RegisterTimelineHandler(&a));
    // A handler already on the list is refused, so a gets one call per frame and not two.
    EXPECT_FALSE(host.RegisterTimelineHandler(&a));
    clock->Advance(100);
    EXPECT_EQ(a.frames, 10);
    host.RegisterTimelineHandler(&b);
    clock->Advance(50);
    EXPECT_TRUE(host.UnregisterTimelineHandler(&a));
    EXPECT_TRUE(host.UnregisterTimelineHandler(&b));
    clock->Advance(100);
    // 10 frames before b joined and 5 with it make 15; b has only those 5. The last 100 ms add
    // nothing, since both had left.
    EXPECT_EQ(a.frames, 15);
    EXPECT_EQ(b.frames, 5);
}

TEST_F(HostTest, ResizingAndScalingLayTheTreeOutAgain) {
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    SWindow* fill = host.FindChildByName(L"fill");
    host.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(fill->GetWindowRect(), CRect(0, 50, 300, 200));
    ::SetWindowPos(host, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);  // behind the host's back
    host.UpdateLayout();
    EXPECT_EQ(fill->GetWindowRect(), CRect(0, 50, 400, 300));
    host.GetRoot()->SSendMessage(UM_SETSCALE, 150);
    win32::PumpPending();  // the posted relayout
    // The scale changes the layout's numbers, not the window: 50 becomes 75, while the right and
    // bottom edges stay at the window's 400,300.
    EXPECT_EQ(fill->GetWindowRect(), CRect(0, 75, 400, 300));
    EXPECT_EQ(host.FindChildByName(L"btn")->GetWindowRect(), CRect(15, 15, 90, 45));
}

TEST_F(HostTest, CenterWindowCentresOverASeenOwnerElseInTheWorkAreaAndStaysInside) {
    using testing_support::ScopedScreen;
    const ScopedScreen screen{ScopedScreen::SideBySide()};  // primary work area ends at 1040
    enum class Owner { None, Visible, Hidden, Minimised, DesktopGiven };
    const struct {
        const char* what;
        Owner owner;
        RECT ownerRect;
        POINT hostAt;
        CSize hostSize;  // 0, 0: the layout's 200 x 100
        // The visible owner from 100,100 to 500,400 has its centre at 300,250, so a 200 by 100
        // host starts at 200,200. In the primary work area, 1920 by 1040, it starts at 860,470. An
        // owner near an edge gives a place partly outside, which is pushed back: 3050,937 becomes
        // 3000,924.
        RECT want;
    } kCases[] = {
        {"over a visible owner", Owner::Visible, {100, 100, 500, 400}, {0, 0}, {0, 0}, {200, 200, 400, 300}},
        {"hidden owner: work area", Owner::Hidden, {100, 100, 500, 400}, {0, 0}, {0, 0}, {860, 470, 1060, 570}},
        {"minimised owner: work area", Owner::Minimised, {100, 100, 500, 400}, {0, 0}, {0, 0}, {860, 470, 1060, 570}},
        {"owner in the side monitor's corner", Owner::Visible, {3100, 950, 3200, 1024}, {0, 0}, {0, 0},
         {3000, 924, 3200, 1024}},
        {"owner against the side monitor's dock", Owner::Visible, {1920, 0, 2020, 50}, {0, 0}, {0, 0},
         {1970, 0, 2170, 100}},
        {"no owner: work area of the host's monitor", Owner::None, {}, {2500, 500}, {0, 0}, {2485, 462, 2685, 562}},
        {"the desktop given: work area", Owner::DesktopGiven, {}, {0, 0}, {0, 0}, {860, 470, 1060, 570}},
        {"larger than the work area: its corner", Owner::None, {}, {300, 300}, {2000, 1200}, {0, 0, 2000, 1200}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        testing_support::TestWindow owner;
        const RECT& o = c.ownerRect;
        ::SetWindowPos(owner.Handle(), nullptr, o.left, o.top, o.right - o.left, o.bottom - o.top, SWP_NOZORDER);
        if (c.owner == Owner::Visible) ::ShowWindow(owner.Handle(), SW_SHOW);
        if (c.owner == Owner::Minimised) ::ShowWindow(owner.Handle(), SW_MINIMIZE);
        // With DesktopGiven the host has no owner; the desktop is only passed to CenterWindow,
        // where it must lead to the work area.
        const bool owned = c.owner == Owner::Visible || c.owner == Owner::Hidden || c.owner == Owner::Minimised;
        SHostWnd host(L"LAYOUT:dlg");
        ASSERT_NE(host.Create(owned ? owner.Handle() : nullptr), nullptr);
        // A hostSize of 0, 0 would shrink the window, so the flag keeps the size that came from
        // the layout.
        const UINT keepSize = c.hostSize.cx == 0 ? SWP_NOSIZE : 0;
        host.SetWindowPos(nullptr, c.hostAt.x, c.hostAt.y, c.hostSize.cx, c.hostSize.cy, SWP_NOZORDER | keepSize);
        EXPECT_TRUE(host.CenterWindow(c.owner == Owner::DesktopGiven ? GetDesktopWindow() : nullptr));
        CRect rc;
        host.GetWindowRect(&rc);
        // A host larger than the work area cannot fit, so its top left corner is kept inside and
        // the rest runs out at the bottom right.
        EXPECT_EQ(rc, CRect(c.want));
    }
}

TEST_F(HostTest, RunEndsWhenTheAppMainHostDies) {
    // appMain marks the host whose end also ends the application's Run.
    kit.WriteRes("layout", "main.xml", "<SOUI appMain='1' width='100' height='100'><root/></SOUI>");
    testing_support::LoopWatchdog watchdog;
    SHostWnd other(L"LAYOUT:dlg");
    SHostWnd main(L"LAYOUT:main");
    ASSERT_NE(other.Create(), nullptr);
    ASSERT_NE(main.Create(), nullptr);
    EXPECT_EQ(kit.app().GetMainWnd(), main.GetHwnd());
    PostMessageW(other, WM_CLOSE, 0, 0);  // another host dying changes nothing
    PostMessageW(main, WM_CLOSE, 0, 0);
    // Both closes were posted before Run starts, so its loop finds them waiting and handles them
    // in order.
    EXPECT_EQ(kit.app().Run(), 0);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(main.IsWindow());
    EXPECT_EQ(kit.app().GetMainWnd(), nullptr);
}

TEST_F(HostTest, InvalidationsReachThePresenter) {
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    auto* presenter = static_cast<SOffscreenPresenter*>(host.GetPresenter());
    // Takes and clears what creation marked, so the next call returns only the invalidations made
    // here.
    presenter->TakeDirtyRect();
    host.FindChildByName(L"btn")->Invalidate();
    host.FindChildByName(L"plain5")->Invalidate();
    // The presenter keeps one bounding rectangle: btn 10,10 to 60,30 and plain5 100,10 to 120,30
    // join to 10,10 to 120,30, with the gap between them included.
    EXPECT_EQ(presenter->TakeDirtyRect(), CRect(10, 10, 120, 30));
    host.FindChildByName(L"btn")->SetVisible(FALSE);
    // Drops whatever hiding the button marked, so that the last check sees only the Invalidate of
    // the hidden widget.
    presenter->TakeDirtyRect();
    host.FindChildByName(L"btn")->Invalidate();  // hidden: nothing to paint
    EXPECT_TRUE(presenter->TakeDirtyRect().IsRectEmpty());
}

namespace {

// Records the placement messages its map hears; WM_SIZING keeps the proposal at least
// `minWidth` wide, as a host with a minimum size would.
class PlacementHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == WM_MOVE) heard.push_back(L"move " + Point(l));
        // w is the size type: 0 restored, 1 minimised, 2 maximised, so "size 2 800,600" stands for
        // a maximised window.
        if (m == WM_SIZE) heard.push_back(L"size " + std::to_wstring(w) + L" " + Point(l));
        if (m == WM_MOVING) heard.push_back(L"moving " + Rect(*reinterpret_cast<RECT*>(l)));
        if (m == WM_SIZING) {
            auto* rc = reinterpret_cast<RECT*>(l);
            heard.push_back(L"sizing " + Rect(*rc));
            // l points at the caller's rectangle, so the change is the answer: 30 to 130 with
            // minWidth 150 becomes 30 to 180. The left edge stays, and a wider proposal is
            // untouched. The starting minWidth of 0 lets a normal rectangle pass unchanged.
            rc->right = std::max<LONG>(rc->right, rc->left + minWidth);
        }
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    static std::wstring Point(LPARAM l) {
        // GET_X_LPARAM and GET_Y_LPARAM keep the sign of the 16-bit halves, so a window left of or
        // above the origin is written with a minus.
        return std::to_wstring(GET_X_LPARAM(l)) + L"," + std::to_wstring(GET_Y_LPARAM(l));
    }
    static std::wstring Rect(const RECT& r) {
        return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
               std::to_wstring(r.bottom);
    }
    // Hands over the record and leaves it empty, so each check sees only what came since the last
    // one.
    std::vector<std::wstring> Take() { return std::exchange(heard, {}); }
    std::vector<std::wstring> heard;
    LONG minWidth = 0;
};

// An off-screen presenter that plays the window system: it reports rectangles once each and
// records every rectangle the host pushes to it.
class ScriptedPresenter : public SOffscreenPresenter {
public:
    bool TakeNativeRect(CRect* rc) override {
        // false tells the host that the display has nothing new, so it leaves the window alone.
        if (reports.empty()) return false;
        *rc = reports.front();
        reports.erase(reports.begin());
        return true;
    }
    void OnHostMoved(const CRect& rc) override {
        pushed.push_back(rc);
        // The base still stores the rectangle; without this the presenter's GetWindowRect would
        // lag behind.
        SOffscreenPresenter::OnHostMoved(rc);
    }
    std::vector<CRect> reports;
    std::vector<CRect> pushed;
};

SOffscreenPresenter* Recorder(const SHostWnd& host) { return dynamic_cast<SOffscreenPresenter*>(host.GetPresenter()); }

}  // namespace

TEST_F(HostTest, WindowStatesReachThePresenterTheLayoutAndTheMap) {
    const testing_support::ScopedWorkArea area(RECT{0, 0, 800, 600});
    PlacementHost host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    // Gives the window a normal rectangle of its own, 10,20 to 210,120, for the last restore to
    // come back to.
    host.SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    host.ShowWindow(SW_SHOW);
    host.Take();
    SOffscreenPresenter* presenter = Recorder(host);
    SWindow* fill = host.FindChildByName(L"fill");
    // The steps build on each other and must run in this order: the first restore leaves the
    // minimised state for the maximised one it came from, and only the second goes back to the
    // normal rectangle.
    const struct {
        WPARAM command;
        UINT sizeType;
        CRect rect;
        CRect fill;
        std::vector<std::wstring> heard;
    } kSteps[] = {
        {SC_MAXIMIZE, SIZE_MAXIMIZED, CRect(0, 0, 800, 600), CRect(0, 50, 800, 600), {L"move 0,0", L"size 2 800,600"}},
        // Minimised, the window keeps its size and its layout.
        {SC_MINIMIZE, SIZE_MINIMIZED, CRect(0, 0, 800, 600), CRect(0, 50, 800, 600), {L"size 1 0,0"}},
        {SC_RESTORE, SIZE_MAXIMIZED, CRect(0, 0, 800, 600), CRect(0, 50, 800, 600), {L"size 2 800,600"}},
        {SC_RESTORE, SIZE_RESTORED, CRect(10, 20, 210, 120), CRect(0, 50, 200, 100), {L"move 10,20", L"size 0 200,100"}},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.command);
        host.SendMessage(WM_SYSCOMMAND, step.command);
        EXPECT_EQ(presenter->GetSizeType(), step.sizeType);
        EXPECT_EQ(presenter->GetWindowRect(), step.rect);
        EXPECT_EQ(fill->GetWindowRect(), step.fill);
        EXPECT_EQ(host.Take(), step.heard);
    }
    // Changes made behind the host's back reach the presenter and the layout at once.
    ::ShowWindow(host, SW_HIDE);
    EXPECT_FALSE(presenter->IsShown());
    ::SetWindowPos(host, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(presenter->GetWindowRect(), CRect(10, 20, 310, 170));
    EXPECT_EQ(fill->GetWindowRect(), CRect(0, 50, 300, 150));
}

TEST_F(HostTest, WhatTheWindowSystemDidIsProposedToTheMapThenTaken) {
    // The factory must be in place before Create, which makes the presenter; it is also what makes
    // the static_cast below valid.
    kit.app().SetPresenterFactory([](SHostWnd*) { return std::make_unique<ScriptedPresenter>(); });
    PlacementHost host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    host.ShowWindow(SW_SHOW);
    host.minWidth = 150;
    auto* presenter = static_cast<ScriptedPresenter*>(host.GetPresenter());
    // Dragged and shrunk below the minimum: the map widens the proposal, the record takes it,
    // and the presenter is told the rectangle that differs from what the display has.
    presenter->reports = {CRect(30, 40, 130, 120)};
    host.Take();
    // UM_HOST_NATIVERECT carries no rectangle; on its arrival the host asks the presenter through
    // TakeNativeRect. The first post takes the only report, the second gets false.
    PostMessageW(host, UM_HOST_NATIVERECT, 0, 0);
    PostMessageW(host, UM_HOST_NATIVERECT, 0, 0);  // nothing new reported: nothing happens
    win32::PumpPending();
    // The map first hears the two proposals with the display's 30,40 to 130,120, then what was
    // really recorded: 180 - 30 = 150 wide and 120 - 40 = 80 high.
    EXPECT_EQ(host.Take(), (std::vector<std::wstring>{L"moving 30,40,130,120", L"sizing 30,40,130,120",
                                                       L"move 30,40", L"size 0 150,80"}));
    EXPECT_EQ(presenter->GetWindowRect(), CRect(30, 40, 180, 120));
    EXPECT_EQ(host.FindChildByName(L"fill")->GetWindowRect(), CRect(0, 50, 150, 80));

    // A state the window system set becomes the window's, in the geometry it gave (reported
    // after the state, as the presenter does); the record's own rectangle for the state is never
    // pushed back. A state it merely confirms changes nothing.
    const struct {
        WPARAM reported;
        CRect geometry;
        bool zoomed;
        bool iconic;
        const wchar_t* lastHeard;  // null: nothing
    } kStates[] = {
        {SIZE_MAXIMIZED, CRect(0, 0, 640, 480), true, false, L"size 2 640,480"},
        {SIZE_MAXIMIZED, CRect(0, 0, 640, 480), true, false, nullptr},
        {SIZE_MINIMIZED, CRect(0, 0, 640, 480), false, true, L"size 1 0,0"},
        {SIZE_RESTORED, CRect(30, 40, 180, 120), false, false, L"size 0 150,80"},
    };
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.reported);
        // Queued before the messages are pumped, since the host fetches it while it handles
        // UM_HOST_NATIVERECT.
        presenter->reports = {c.geometry};
        presenter->pushed.clear();
        host.Take();
        // State first, rectangle second. The window takes the state, and the report that follows
        // settles its geometry, for example at 640 by 480 rather than at a size the record would
        // work out.
        PostMessageW(host, UM_HOST_NATIVESTATE, c.reported, 0);
        PostMessageW(host, UM_HOST_NATIVERECT, 0, 0);
        win32::PumpPending();
        EXPECT_EQ(::IsZoomed(host) != FALSE, c.zoomed);
        EXPECT_EQ(::IsIconic(host) != FALSE, c.iconic);
        const std::vector<std::wstring> heard = host.Take();
        const std::wstring last = heard.empty() ? L"" : heard.back();
        EXPECT_EQ(last, c.lastHeard != nullptr ? c.lastHeard : L"");
        CRect rc;
        host.GetWindowRect(&rc);
        EXPECT_EQ(rc, c.geometry);
        // Passes as well when nothing was pushed. A push of any other rectangle would fight the
        // display over the window's place.
        for (const CRect& pushed : presenter->pushed) EXPECT_EQ(pushed, c.geometry);
    }
    // A hidden window has no state on the display.
    host.ShowWindow(SW_HIDE);
    PostMessageW(host, UM_HOST_NATIVESTATE, SIZE_MAXIMIZED, 0);
    win32::PumpPending();
    // The state arrived while the window was hidden, so it must neither maximise it nor bring it
    // back to the screen.
    EXPECT_FALSE(::IsZoomed(host));
    EXPECT_FALSE(host.IsWindowVisible());
}

TEST_F(HostTest, ACaptionDoubleClickMaximisesAndRestoresOnlyAResizableHost) {
    const testing_support::ScopedWorkArea area(RECT{0, 0, 800, 600});
    kit.WriteRes("layout", "fixed.xml",
                 "<SOUI width='200' height='100'><root><caption name='cap' pos='0,0,-0,30'/></root></SOUI>");
    kit.WriteRes("layout", "sizable.xml",
                 "<SOUI resizable='1' width='200' height='100'><root><caption name='cap' pos='0,0,-0,30'/></root></SOUI>");
    const struct {
        const wchar_t* layout;
        bool maximises;
    } kCases[] = {{L"LAYOUT:fixed", false}, {L"LAYOUT:sizable", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layout);
        SHostWnd host(c.layout);
        ASSERT_NE(host.Create(), nullptr);
        host.SetWindowPos(nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        host.ShowWindow(SW_SHOW);
        // The resizable attribute shows up as WS_MAXIMIZEBOX; the fixed host lacks it and must
        // ignore the double click.
        EXPECT_EQ((host.GetStyle() & WS_MAXIMIZEBOX) != 0, c.maximises);
        // As GTK reports a double click: press, release, press, double, release.
        const auto doubleClick = [&] {
            KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
            KitTestApp::PostMouse(host, WM_LBUTTONUP, 100, 10);
            KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
            KitTestApp::PostMouse(host, WM_LBUTTONDBLCLK, 100, 10, MK_LBUTTON);
            KitTestApp::PostMouse(host, WM_LBUTTONUP, 100, 10);
        };
        doubleClick();
        EXPECT_EQ(::IsZoomed(host) != FALSE, c.maximises);
        CRect rc;
        host.GetWindowRect(&rc);
        EXPECT_EQ(rc, c.maximises ? CRect(0, 0, 800, 600) : CRect(50, 60, 250, 160));

        // A drag on the caption hands a normal window to the window system's move, from the
        // press's screen point, never a maximised one.
        SOffscreenPresenter* presenter = Recorder(host);
        // A press and a move of 20,5. On the sizable host the window is maximised at this point,
        // hence no drag is counted there.
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 120, 15, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, 120, 15);
        EXPECT_EQ(presenter->GetMoveDragCount(), c.maximises ? 0 : 1);
        if (!c.maximises) {
            // The press at 100,10 in a window at 50,60 is 150,70 on the screen; the later motion
            // point 120,15 must not be used.
            EXPECT_EQ(presenter->GetMoveDragPoint(), CPoint(150, 70));
        }

        doubleClick();
        EXPECT_FALSE(::IsZoomed(host));
        host.GetWindowRect(&rc);
        EXPECT_EQ(rc, CRect(50, 60, 250, 160));
        // The same counts as before: the presses inside a double click must not start a move.
        EXPECT_EQ(presenter->GetMoveDragCount(), c.maximises ? 0 : 1) << "a double click moved the window";
    }
}

TEST_F(HostTest, ACaptionsDoubleClickNeverLeavesAMoveToStartWhileTheButtonIsHeld) {
    const testing_support::ScopedWorkArea area(RECT{0, 0, 800, 600});
    kit.WriteRes("layout", "sizable.xml",
                 "<SOUI resizable='1' width='200' height='100'><root><caption name='cap' pos='0,0,-0,30'/></root></SOUI>");
    for (const bool fromMaximised : {false, true}) {
        SCOPED_TRACE(fromMaximised ? "restoring" : "maximising");
        SHostWnd host(L"LAYOUT:sizable");
        ASSERT_NE(host.Create(), nullptr);
        host.SetWindowPos(nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        host.ShowWindow(fromMaximised ? SW_SHOWMAXIMIZED : SW_SHOW);
        ASSERT_EQ(::IsZoomed(host) != FALSE, fromMaximised);
        SOffscreenPresenter* presenter = Recorder(host);
        // As GTK reports a double click, the button then held and the hand moving 10 px.
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, 100, 10);
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONDBLCLK, 100, 10, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 110, 10, MK_LBUTTON);
        // Now 10 px right and 10 px down from the press, well past the 4 px at which a held press
        // on a caption starts a move. The double click must have called that press off.
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 110, 20, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, 110, 20);
        EXPECT_EQ(presenter->GetMoveDragCount(), 0);
        EXPECT_EQ(::IsZoomed(host) != FALSE, !fromMaximised);
    }
}

TEST_F(HostTest, ACaptionMovesTheWindowOnlyOnceThePointerLeavesTheClick) {
    kit.WriteRes("layout", "cap.xml",
                 "<SOUI width='200' height='100'><root><caption name='cap' pos='0,0,-0,30'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:cap");
    ASSERT_NE(host.Create(), nullptr);
    host.SetWindowPos(nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    host.ShowWindow(SW_SHOW);
    SOffscreenPresenter* presenter = Recorder(host);
    // The limit lies between 3 and 4 pixels on either axis: 3,3 is still a click although its
    // diagonal is longer than 4, because the axes are judged one by one.
    const struct {
        int dx, dy;
        WPARAM keys;  // held during the move
        bool moves;
    } kCases[] = {
        {3, 3, MK_LBUTTON, false}, {-3, 0, MK_LBUTTON, false},  // still a click
        {4, 0, MK_LBUTTON, true},  {0, -4, MK_LBUTTON, true},  {30, 2, MK_LBUTTON, true},
        {30, 2, 0, false},  // the button went up on the way (its release was lost)
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The presenter's count runs on through the cases, so the difference is what one drag
        // added.
        const int before = presenter->GetMoveDragCount();
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
        // With 0 in keys the motion says that no button is down, which must drop the press instead
        // of moving the window.
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 100 + c.dx, 10 + c.dy, c.keys);
        // The rest of the drag is the window system's: no second move starts.
        if (c.moves) KitTestApp::PostMouse(host, WM_MOUSEMOVE, 100 + 2 * c.dx, 10 + 2 * c.dy, c.keys);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, 100 + 2 * c.dx, 10 + 2 * c.dy);
        EXPECT_EQ(presenter->GetMoveDragCount() - before, c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_EQ(presenter->GetMoveDragPoint(), CPoint(150, 70));
        }
    }
}

TEST_F(HostTest, APressOnAnEmptyAreaOfACaptionMovesTheWindowAndAPressOnAControlDoesNot) {
    // The caption holds widgets of different kinds. A plain window, text, icon or image leaves the
    // press to the caption; a button, a link, a widget with an id or one whose press, release or
    // command is subscribed keeps it.
    kit.WriteRes("layout", "parts.xml",
                 "<SOUI width='400' height='200'><root>"
                 "<caption name='cap' pos='0,0,-0,100'>"
                 "<window name='fill' pos='0,0,-0,-0'>"
                 "<text name='title' pos='0,0' size='60,20'>title</text>"
                 "<icon name='logo' pos='70,0' size='20,20'/>"
                 "<img name='pic' pos='100,0' size='20,20'/>"
                 "<button name='btn' pos='130,0' size='40,20'>ok</button>"
                 "<window name='cmd' id='7' pos='180,0' size='20,20'/>"
                 "<window name='heard' pos='210,0' size='20,20'/>"
                 "<window name='box' pos='240,0' size='60,60'><text name='inbox' pos='0,0' size='20,20'/></window>"
                 "<link name='lnk' pos='310,0' size='40,20'><text name='inlink' pos='0,0' size='20,20'/></link>"
                 "<window name='heardup' pos='0,30' size='20,20'/>"
                 "<window name='heardcmd' pos='30,30' size='20,20'/>"
                 "</window></caption>"
                 "<window name='page' pos='0,100,-0,-0'><text name='loose' pos='0,0' size='60,20'/></window>"
                 "</root></SOUI>");
    SHostWnd host(L"LAYOUT:parts");
    ASSERT_NE(host.Create(), nullptr);
    host.ShowWindow(SW_SHOW);
    bool (*heard)(EventArgs*) = [](EventArgs*) { return true; };
    // Widgets with no id whose subscribers hear the press, the release or the command.
    host.FindChildByName(L"heard")->SubscribeEvent(EventLButtonDown::EventID, Subscriber(heard));
    host.FindChildByName(L"heardup")->SubscribeEvent(EventLButtonUp::EventID, Subscriber(heard));
    host.FindChildByName(L"heardcmd")->SubscribeEvent(EventCmd::EventID, Subscriber(heard));
    SOffscreenPresenter* presenter = Recorder(host);
    const struct {
        const wchar_t* name;
        bool moves;
    } kCases[] = {
        {L"fill", true},   {L"title", true},    {L"logo", true},     {L"pic", true},  {L"inbox", true},
        {L"btn", false},   {L"cmd", false},     {L"heard", false},   {L"heardup", false}, {L"heardcmd", false},
        {L"inlink", false},
        {L"loose", false},  // no caption around it
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Taken from the laid out widget, so nested positions need not be worked out here. The
        // press is 2 px inside the corner, and the move of 20,10 is beyond the click limit.
        const CRect rc = host.FindChildByName(c.name)->GetWindowRect();
        const int before = presenter->GetMoveDragCount();
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, rc.left + 2, rc.top + 2, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, rc.left + 22, rc.top + 12, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, rc.left + 22, rc.top + 12);
        // inbox sits in a plain window and moves the host; inlink is the same kind of text but
        // sits in a link, so it is the parent that stops the move.
        EXPECT_EQ(presenter->GetMoveDragCount() - before, c.moves ? 1 : 0);
    }
}

TEST_F(HostTest, TheCursorIsTheHoveredOrCapturingWidgetsElseTheArrowAlsoAtAPressWithNoMotion) {
    // off names a cursor but is disabled, so the arrow is expected over it; link has its hand
    // without naming one.
    kit.WriteRes("layout", "cursor.xml",
                 "<SOUI width='200' height='100'><root>"
                 "<link name='link' pos='0,0' size='40,20'>go</link>"
                 "<window name='splitter' cursor='size_we' pos='50,0' size='10,100'/>"
                 "<window name='off' cursor='IBeam' enable='0' pos='70,0' size='20,20'/>"
                 "<window name='plain' pos='100,0' size='20,20'/>"
                 "</root></SOUI>");
    SHostWnd host(L"LAYOUT:cursor");
    ASSERT_NE(host.Create(), nullptr);
    SOffscreenPresenter* presenter = Recorder(host);
    const struct {
        CPoint pt;
        LPCWSTR want;
    } kMoves[] = {
        {CPoint(10, 10), IDC_HAND}, {CPoint(55, 50), IDC_SIZEWE}, {CPoint(75, 10), IDC_ARROW},  // disabled
        {CPoint(105, 10), IDC_ARROW}, {CPoint(150, 80), IDC_ARROW},                              // root
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.pt.x);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, m.pt.x, m.pt.y);
        // Handles can be compared because loading the same system cursor again gives the same
        // handle.
        EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, m.want));
    }
    // While the link holds the capture its hand stays, over the splitter too.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 10, 10);
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 55, 50, MK_LBUTTON);
    EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 55, 50);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 56, 50);
    EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));

    SWindow* plain = host.FindChildByName(L"plain");
    // An unknown cursor name is refused; a known one is accepted in upper case as well as in the
    // lower case used in the layout.
    EXPECT_EQ(plain->SetAttribute(L"cursor", L"banana"), E_FAIL);
    EXPECT_EQ(plain->SetAttribute(L"cursor", L"SIZE_NS"), S_OK);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 105, 10);
    EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, IDC_SIZENS));

    // A press with no motion before it (a compositor's pointer entering with the press) first
    // takes the hover, and so the cursor, to its own point, whichever button it is.
    SWindow* link = host.FindChildByName(L"link");
    SWindow* splitter = host.FindChildByName(L"splitter");
    const struct {
        UINT down, up;
        WPARAM bit;
    } kPresses[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
                    {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
                    {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON}};
    for (const auto& p : kPresses) {
        SCOPED_TRACE(p.down);
        // Puts the hover back on link in each round, so the press that follows has something to
        // change.
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 10, 10);
        ASSERT_EQ(host.GetHover(), link->GetSwnd());
        // Goes straight to 55,50 with no WM_MOUSEMOVE there, so the press alone has to move the
        // hover from link to splitter.
        KitTestApp::PostMouse(host, p.down, 55, 50, p.bit);
        EXPECT_EQ(host.GetHover(), splitter->GetSwnd());
        EXPECT_EQ(link->GetState() & WndState_Hover, 0u);
        EXPECT_NE(splitter->GetState() & WndState_Hover, 0u);
        EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
        // Ends a capture the press may have taken, so the next round begins without it.
        KitTestApp::PostMouse(host, p.up, 55, 50);
    }
}

TEST_F(HostTest, AWidgetsCaptureIsItsWindowsCaptureUntilSomethingTakesItAway) {
    SHostWnd first(L"LAYOUT:dlg");
    SHostWnd second(L"LAYOUT:dlg");
    ASSERT_NE(first.Create(), nullptr);
    ASSERT_NE(second.Create(), nullptr);
    KitTestApp::PostMouse(first, WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    // The global call names the window, the host's own GetCapture the widget inside it; both and
    // the presenter's flag must change together.
    EXPECT_EQ(::GetCapture(), first.GetHwnd());
    EXPECT_TRUE(Recorder(first)->IsCaptured());
    KitTestApp::PostMouse(first, WM_LBUTTONUP, 20, 20);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FALSE(Recorder(first)->IsCaptured());

    // Another window taking the capture ends the first one's widget capture.
    KitTestApp::PostMouse(first, WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    KitTestApp::PostMouse(second, WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    // 0 although first never got a button release: it must learn of the loss when the window
    // capture goes to second.
    EXPECT_EQ(first.GetCapture(), 0u);
    EXPECT_FALSE(Recorder(first)->IsCaptured());
    EXPECT_EQ(second.GetCapture(), second.FindChildByName(L"btn")->GetSwnd());
    EXPECT_EQ(::GetCapture(), second.GetHwnd());

    // A grab the display broke arrives as WM_CAPTURECHANGED and ends the capture everywhere.
    PostMessageW(second, WM_CAPTURECHANGED, 0, 0);
    win32::PumpPending();
    EXPECT_EQ(second.GetCapture(), 0u);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FALSE(Recorder(second)->IsCaptured());

    // A host that dies holding the capture lets go of the grab first.
    KitTestApp::PostMouse(first, WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    // Fetched while the window still exists. The presenter stays with the host object, so it can
    // be asked after DestroyWindow.
    SOffscreenPresenter* presenter = Recorder(first);
    first.DestroyWindow();
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FALSE(presenter->IsCaptured());
}

TEST_F(HostTest, LayeredHostsKeepTheAlphaTheyAreGiven) {
    kit.WriteRes("layout", "toast.xml", "<SOUI translucent='1' width='60' height='40'/>");
    SHostWnd toast(L"LAYOUT:toast");
    SHostWnd plain(L"LAYOUT:dlg");
    ASSERT_NE(toast.Create(), nullptr);
    ASSERT_NE(plain.Create(), nullptr);
    EXPECT_TRUE(toast.IsTranslucent());
    // translucent in the layout is enough to make the window layered; no style was passed to
    // Create.
    EXPECT_NE(toast.GetExStyle() & WS_EX_LAYERED, 0u);
    EXPECT_FALSE(plain.IsTranslucent());
    for (const BYTE alpha : {BYTE{200}, BYTE{90}, BYTE{0}}) {
        EXPECT_TRUE(SetLayeredWindowAttributes(toast, 0, alpha, LWA_ALPHA));
        EXPECT_EQ(Recorder(toast)->GetAlpha(), alpha);
    }
    // Without WS_EX_LAYERED the call fails and the alpha stays at 0xFF.
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 90, LWA_ALPHA));
    EXPECT_EQ(Recorder(plain)->GetAlpha(), 0xFF);
}

TEST_F(HostTest, DropTargetsAreKeptPerWidgetEachRegistrationHoldingAReference) {
    // Declared outside the block, so they are still there when the host releases its references at
    // the block's end, and the count can be read afterwards.
    testing_support::CountingDropTarget first;
    testing_support::CountingDropTarget second;
    {
        SHostWnd host(L"LAYOUT:dlg");
        ASSERT_NE(host.Create(), nullptr);
        const SWND btn = host.FindChildByName(L"btn")->GetSwnd();
        const SWND chk = host.FindChildByName(L"chk")->GetSwnd();
        // No target, or no widget: both calls are refused, and neither may take a reference.
        EXPECT_FALSE(host.RegisterDragDrop(btn, nullptr));
        EXPECT_FALSE(host.RegisterDragDrop(0, &first));
        EXPECT_EQ(first.refs, 0u);

        EXPECT_TRUE(host.RegisterDragDrop(btn, &first));
        EXPECT_TRUE(host.RegisterDragDrop(chk, &first));
        EXPECT_EQ(first.refs, 2u);
        EXPECT_EQ(host.GetDropTarget(btn), &first);
        EXPECT_EQ(host.GetDropTarget(host.GetRoot()->GetSwnd()), nullptr);

        // Registering the same target again keeps one reference for the widget.
        EXPECT_TRUE(host.RegisterDragDrop(btn, &first));
        EXPECT_EQ(first.refs, 2u);
        // Another target replaces the widget's earlier one.
        EXPECT_TRUE(host.RegisterDragDrop(btn, &second));
        EXPECT_EQ(first.refs, 1u);
        EXPECT_EQ(second.refs, 1u);
        EXPECT_EQ(host.GetDropTarget(btn), &second);

        EXPECT_TRUE(host.UnregisterDragDrop(btn));
        EXPECT_FALSE(host.UnregisterDragDrop(btn));
        EXPECT_EQ(second.refs, 0u);
        EXPECT_EQ(host.GetDropTarget(btn), nullptr);

        // The window's end lets go of what is still registered.
        host.DestroyWindow();
        EXPECT_EQ(first.refs, 0u);
        EXPECT_EQ(host.GetDropTarget(chk), nullptr);
        // Still accepted, because the registrations belong to the host object and not to its
        // window. Nothing unregisters this one before the block ends.
        EXPECT_TRUE(host.RegisterDragDrop(chk, &second));
    }
    // So does the host's end for a registration made without a window.
    EXPECT_EQ(second.refs, 0u);
}

TEST_F(HostTest, ARightClickFiresTheContextMenuEventAtTheScreenPointUnlessCancelled) {
    SHostWnd host(L"LAYOUT:dlg");
    // Placed at 300,200, so client and screen points differ and a mix-up shows.
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 300, 200, 200, 100), nullptr);
    const struct {
        const wchar_t* name;
        bool cancel;
    } kCases[] = {{L"plain0", false}, {L"btn", true}, {L"chk", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SWindow* w = host.FindChildByName(c.name);
        std::vector<CPoint> seen;
        w->SubscribeEvent(EVT_CTXMENU, FunctorSlot([&seen, &c](EventArgs* e) {
            auto* ctx = static_cast<EventCtxMenu*>(e);
            seen.push_back(ctx->pt);
            ctx->bCancel = c.cancel ? TRUE : FALSE;
            return true;
        }));
        const CPoint at = w->GetWindowRect().CenterPoint();
        KitTestApp::PostMouse(host, WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
        EXPECT_TRUE(seen.empty());  // the release asks for the menu, not the press
        KitTestApp::PostMouse(host, WM_RBUTTONUP, at.x, at.y);
        ASSERT_EQ(seen.size(), 1u);
        // plain0 has its centre at 80,20 in the window, which gives 380,220 on the screen.
        EXPECT_EQ(seen[0], CPoint(at.x + 300, at.y + 200));
        // The window's own menu runs only when nobody cancelled it; the base has none.
        BOOL handled = FALSE;
        // Sent straight to the widget, with handled as the way out: it becomes TRUE here only when
        // the subscriber set bCancel.
        w->SSendMessage(WM_CONTEXTMENU, w->GetSwnd(), MAKELPARAM(1, 1), &handled);
        EXPECT_EQ(handled != FALSE, c.cancel);
    }
}

// Sets its window's text while it is being created, before the kit's own creation.
class EarlyTitleHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        // The base has not yet dealt with WM_CREATE here, so the window has a text before the
        // layout is applied.
        if (m == WM_CREATE) ::SetWindowTextW(h, L"早");
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
};

TEST_F(HostTest, TheWindowsTextIsTheTitleThePresenterShows) {
    kit.WriteRes("layout", "titled.xml", "<SOUI title='转换器' width='60' height='40'/>");
    kit.WriteRes("layout", "untitled.xml", "<SOUI width='60' height='40'/>");
    const auto text = [](HWND h) {
        wchar_t buf[16] = {};
        const int n = ::GetWindowTextW(h, buf, 16);
        return std::wstring(buf, n);
    };
    const struct {
        const wchar_t* layout;
        bool early;  // the subclass sets a text at WM_CREATE
        const wchar_t* want;
    } kCases[] = {
        {L"LAYOUT:titled", false, L"转换器"},
        {L"LAYOUT:titled", true, L"转换器"},  // the layout's title comes after
        {L"LAYOUT:untitled", true, L"早"},
        {L"LAYOUT:untitled", false, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.early << " " << win32::EncodeUtf8(c.layout));
        std::unique_ptr<SHostWnd> host =
            c.early ? std::make_unique<EarlyTitleHost>(c.layout) : std::make_unique<SHostWnd>(c.layout);
        ASSERT_NE(host->Create(), nullptr);
        // Three views of one title: the presenter's, the host's and the one GetWindowTextW reads.
        // They must not drift apart.
        EXPECT_EQ(Recorder(*host)->GetTitle(), SStringW(c.want));
        EXPECT_EQ(host->GetTitle(), SStringW(c.want));
        EXPECT_EQ(text(*host), c.want);
    }

    SHostWnd host(L"LAYOUT:titled");
    ASSERT_NE(host.Create(), nullptr);
    EXPECT_TRUE(::SetWindowTextW(host, L"压缩完成"));
    EXPECT_EQ(Recorder(host)->GetTitle(), SStringW(L"压缩完成"));
    EXPECT_EQ(host.GetTitle(), SStringW(L"压缩完成"));
    // The attribute name matches without regard to case: the layout writes title, this call Title.
    EXPECT_EQ(host.SetHostAttribute(L"Title", L"视频"), S_OK);
    EXPECT_EQ(Recorder(host)->GetTitle(), SStringW(L"视频"));
    EXPECT_EQ(text(host), L"视频");
    // A text longer than the buffer is cut, with its null.
    wchar_t two[3] = {L'x', L'x', L'x'};
    // The 2 counts the terminating null too, so one character fits and 1 is returned.
    EXPECT_EQ(::GetWindowTextW(host, two, 2), 1);
    EXPECT_EQ(std::wstring(two), L"视");
    EXPECT_EQ(::GetWindowTextLengthW(host), 2);
    // Kept, because after DestroyWindow the test needs to ask about a handle that no longer stands
    // for a window.
    const HWND dead = host.GetHwnd();
    host.DestroyWindow();
    EXPECT_EQ(::GetWindowTextLengthW(dead), 0);
}

TEST_F(HostTest, TheWindowSystemActivatingADisabledWindowHandsTheActivationToItsDialog) {
    std::vector<HWND> presented;
    // The presenters share one list, so it shows which windows were brought forward and in which
    // order.
    kit.app().SetPresenterFactory([&](SHostWnd*) { return std::make_unique<testing_support::PresentRecorder>(&presented); });
    // As a modal dialog leaves them: the main window, the mask over it, the dialog on the mask.
    SHostWnd main(L"LAYOUT:dlg"), mask(L"LAYOUT:dlg"), dialog(L"LAYOUT:dlg");
    ASSERT_NE(main.Create(), nullptr);
    // Each window is owned by the one before it; the chain main, mask, dialog is what the
    // activation walks along.
    ASSERT_NE(mask.Create(main), nullptr);
    ASSERT_NE(dialog.Create(mask), nullptr);
    for (SHostWnd* shown : {&main, &mask, &dialog}) shown->ShowWindow(SW_SHOW);

    const struct {
        const char* name;
        HWND activated;
        WPARAM state;
        bool mainEnabled;
        // For main the walk goes through mask, which is disabled as well, and stops at dialog,
        // which is enabled. An enabled window, one that loses the activation, or the dialog itself
        // brings nothing forward.
        std::vector<HWND> want;
    } kCases[] = {
        {"a restored main window under a dialog", main, WA_ACTIVE, false, {mask, dialog}},
        {"the mask under a dialog", mask, WA_ACTIVE, false, {dialog}},
        {"an enabled window keeps it", main, WA_ACTIVE, true, {}},
        {"a window losing it", main, WA_INACTIVE, false, {}},
        {"the dialog itself", dialog, WA_ACTIVE, false, {}},
    };
    ::EnableWindow(mask, FALSE);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ::EnableWindow(main, c.mainEnabled);
        presented.clear();
        // As the presenter reports the window system's focus.
        ::PostMessageW(c.activated, WM_ACTIVATE, c.state, 0);
        win32::PumpPending();
        EXPECT_EQ(presented, c.want);
    }
}

TEST_F(HostTest, ADisabledWindowBroughtForwardBringsTheShownWindowsItOwnsAfterIt) {
    std::vector<HWND> presented;
    kit.app().SetPresenterFactory([&](SHostWnd*) { return std::make_unique<testing_support::PresentRecorder>(&presented); });
    kit.WriteRes("layout", "tool.xml", "<SOUI toolwindow='1' width='20' height='20'/>");
    // As a modal dialog leaves them: the main window, the mask over it, the dialog on the mask.
    SHostWnd main(L"LAYOUT:dlg"), mask(L"LAYOUT:dlg"), dialog(L"LAYOUT:dlg");
    // Windows that must stay out: tip is a tool window by its layout, menu by its style, hidden is
    // never shown, and strayOfDialog is owned by the enabled dialog, where the chain has already
    // ended.
    SHostWnd tip(L"LAYOUT:tool"), menu(L"LAYOUT:dlg"), hidden(L"LAYOUT:dlg"), strayOfDialog(L"LAYOUT:dlg");
    ASSERT_NE(main.Create(), nullptr);
    ASSERT_NE(mask.Create(main), nullptr);
    ASSERT_NE(tip.Create(main), nullptr);  // popups of the window: not a dialog's
    ASSERT_NE(menu.Create(main, WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
    ASSERT_NE(hidden.Create(main), nullptr);
    ASSERT_NE(dialog.Create(mask), nullptr);
    ASSERT_NE(strayOfDialog.Create(dialog), nullptr);
    for (SHostWnd* shown : {&main, &mask, &tip, &menu, &dialog, &strayOfDialog}) shown->ShowWindow(SW_SHOW);

    const struct {
        const char* name;
        bool mainEnabled;
        bool maskEnabled;
        // main itself comes first here, unlike in the activation test, because SetForegroundWindow
        // brings it forward too. With main and mask disabled dialog follows; with mask enabled the
        // chain ends at mask.
        std::vector<HWND> want;
    } kCases[] = {
        {"an enabled window comes alone", true, false, {main}},
        {"a disabled window: its owned windows follow, through the disabled ones", false, false, {main, mask, dialog}},
        {"an enabled owned window ends the chain", false, true, {main, mask}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ::EnableWindow(main, c.mainEnabled);
        ::EnableWindow(mask, c.maskEnabled);
        presented.clear();
        EXPECT_TRUE(::SetForegroundWindow(main));
        EXPECT_EQ(presented, c.want);
    }
}
