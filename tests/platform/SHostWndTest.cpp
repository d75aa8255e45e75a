#include "SHostWnd.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SButton.h"
#include "SCheckBox.h"
#include "SKitTimerIds.h"
#include "SOffscreenPresenter.h"
#include "STipCtrl.h"
#include "ScopedScreen.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

const char kLayout[] =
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
    void OnTimer(char id) override { fired.push_back(id); }
};

class FrameCounter : public ITimelineHandler {
public:
    void OnNextFrame() override { ++frames; }
    int frames = 0;
};

class HostTest : public ::testing::Test {
protected:
    HostTest() { kit.WriteRes("layout", "dlg.xml", kLayout); }
    KitTestApp kit;
};

}  // namespace

TEST_F(HostTest, CreationLoadsTheLayoutSizesTheWindowAndLaysItOut) {
    auto factory = std::make_shared<CountingTipFactory>();
    kit.app().SetToolTipFactory(factory);
    RecordingHost host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    EXPECT_EQ(host.messages, std::vector<UINT>{WM_CREATE});
    EXPECT_FALSE(host.IsWindowVisible());
    CRect rc;
    host.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(200, 100));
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
    for (const wchar_t* name : {L"LAYOUT:missing", L"LAYOUT:broken", L"nocolon"}) {
        SCOPED_TRACE(name);
        SHostWnd host(name);
        EXPECT_EQ(host.Create(), nullptr);
        EXPECT_FALSE(host.IsWindow());
    }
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
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"10000 btn", L"10000 plain5", L"10000 chk"}));

    // Pressed on the button, released outside it: no command, no pushed look left.
    host.events.clear();
    auto* btn = host.FindChildByName(L"btn");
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
    host.GetRoot()->DestroyChild(host.FindChildByName(L"plain5"));
    KitTestApp::Click(host, 135, 15);
    EXPECT_EQ(host.events, std::vector<std::wstring>{L"10000 chk"});
}

TEST_F(HostTest, HoverFollowsTheMouseWithEventsStateAndTheTooltipSlot) {
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    SWindow* btn = host.FindChildByName(L"btn");
    std::vector<std::wstring> seen;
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
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 25, 22);
    EXPECT_EQ(host.GetHover(), btn->GetSwnd());
    EXPECT_TRUE(btn->GetState() & WndState_Hover);
    EXPECT_EQ(tip->GetCurrentText(), SStringW(L"press me"));
    EXPECT_EQ(tip->GetCurrentRect(), CRect(10, 10, 60, 30));

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 105, 15);
    EXPECT_FALSE(btn->GetState() & WndState_Hover);
    EXPECT_FALSE(tip->IsShowing());
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 20, 20);
    PostMessageW(host, WM_MOUSELEAVE, 0, 0);
    win32::PumpPending();
    EXPECT_EQ(host.GetHover(), 0u);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"hover", L"leave", L"hover", L"leave"}));
}

TEST_F(HostTest, TabMovesTheFocusInTreeOrderUnlessTheFocusedWidgetWantsIt) {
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
    for (int i = 0; i < 4; ++i) {
        KitTestApp::PressKey(host, VK_TAB);
        order.push_back(SWindow::GetWindowFromSwnd(host.GetFocus())->GetName().str());
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b", L"c", L"a"}));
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
    testing_support::ScopedVirtualClock clock;
    kit.app().RegisterWindowClass<STimerProbe>();
    kit.WriteRes("layout", "timer.xml",
                 "<SOUI width='100' height='100'><root><timerprobe name='p'/><timerprobe name='q'/></root></SOUI>");
    RecordingHost host(L"layout:timer");
    ASSERT_NE(host.Create(), nullptr);
    auto* p = static_cast<STimerProbe*>(host.FindChildByName(L"p"));
    auto* q = static_cast<STimerProbe*>(host.FindChildByName(L"q"));
    EXPECT_TRUE(p->SetTimer(3, 100));
    EXPECT_TRUE(q->SetTimer(3, 40));
    host.SetTimer(2022072717, 500);  // the program's own timer goes to its map
    clock->Advance(250);
    EXPECT_EQ(p->fired, (std::vector<int>{3, 3}));
    EXPECT_EQ(q->fired.size(), 6u);
    p->KillTimer(3);
    host.GetRoot()->DestroyChild(q);  // its timer dies with it
    clock->Advance(300);
    EXPECT_EQ(p->fired.size(), 2u);
    EXPECT_EQ(host.timers, std::vector<UINT_PTR>{2022072717});
    EXPECT_EQ(UM_SWNDTIMER, 6456u);
    EXPECT_GE(kSwndTimerFirst, 0xC0000000u);
    EXPECT_GE(kTimelineTimerId, 0xC0000000u);
}

TEST_F(HostTest, TimelineHandlersGetTenMillisecondFrames) {
    testing_support::ScopedVirtualClock clock;
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    FrameCounter a, b;
    EXPECT_TRUE(host.RegisterTimelineHandler(&a));
    EXPECT_FALSE(host.RegisterTimelineHandler(&a));
    clock->Advance(100);
    EXPECT_EQ(a.frames, 10);
    host.RegisterTimelineHandler(&b);
    clock->Advance(50);
    EXPECT_TRUE(host.UnregisterTimelineHandler(&a));
    EXPECT_TRUE(host.UnregisterTimelineHandler(&b));
    clock->Advance(100);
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
        const bool owned = c.owner == Owner::Visible || c.owner == Owner::Hidden || c.owner == Owner::Minimised;
        SHostWnd host(L"LAYOUT:dlg");
        ASSERT_NE(host.Create(owned ? owner.Handle() : nullptr), nullptr);
        const UINT keepSize = c.hostSize.cx == 0 ? SWP_NOSIZE : 0;
        host.SetWindowPos(nullptr, c.hostAt.x, c.hostAt.y, c.hostSize.cx, c.hostSize.cy, SWP_NOZORDER | keepSize);
        EXPECT_TRUE(host.CenterWindow(c.owner == Owner::DesktopGiven ? GetDesktopWindow() : nullptr));
        CRect rc;
        host.GetWindowRect(&rc);
        EXPECT_EQ(rc, CRect(c.want));
    }
}

TEST_F(HostTest, RunEndsWhenTheAppMainHostDies) {
    kit.WriteRes("layout", "main.xml", "<SOUI appMain='1' width='100' height='100'><root/></SOUI>");
    testing_support::LoopWatchdog watchdog;
    SHostWnd other(L"LAYOUT:dlg");
    SHostWnd main(L"LAYOUT:main");
    ASSERT_NE(other.Create(), nullptr);
    ASSERT_NE(main.Create(), nullptr);
    EXPECT_EQ(kit.app().GetMainWnd(), main.GetHwnd());
    PostMessageW(other, WM_CLOSE, 0, 0);  // another host dying changes nothing
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(kit.app().Run(), 0);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(main.IsWindow());
    EXPECT_EQ(kit.app().GetMainWnd(), nullptr);
}

TEST_F(HostTest, InvalidationsReachThePresenter) {
    SHostWnd host(L"LAYOUT:dlg");
    ASSERT_NE(host.Create(), nullptr);
    auto* presenter = static_cast<SOffscreenPresenter*>(host.GetPresenter());
    presenter->TakeDirtyRect();
    host.FindChildByName(L"btn")->Invalidate();
    host.FindChildByName(L"plain5")->Invalidate();
    EXPECT_EQ(presenter->TakeDirtyRect(), CRect(10, 10, 120, 30));
    host.FindChildByName(L"btn")->SetVisible(FALSE);
    presenter->TakeDirtyRect();
    host.FindChildByName(L"btn")->Invalidate();  // hidden: nothing to paint
    EXPECT_TRUE(presenter->TakeDirtyRect().IsRectEmpty());
}
