/*
 * Runs a popup menu on a real X display and feeds it clicks and keys injected into the X server,
 * so the menu's hold on pointer and keyboard is put to the test. Tracking a menu blocks in its own
 * loop, so the input has to come from inside: a timer on the owner window fires in that loop,
 * waits until the popup is mapped and then runs the test's action once. Afterwards the tests check
 * the result of the track and what the owner recorded. Without a display they are skipped.
 */
#include "SMenuEx.h"

#include <functional>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

constexpr UINT_PTR kTickTimer = 7;

const char kOwnerLayout[] = "<SOUI name='owner' width='300' height='200'><root colorBkgnd='#FFFFFFFF'/></SOUI>";
const char kMenuXml[] =
    "<menu itemHeight='24' minWidth='120'><item id='21'>one</item><item id='22'>two</item>"
    "<item id='23'>three</item></menu>";

// The menu's owner: records commands and presses, and runs `tick` on a real timer while the
// menu's loop runs (the popup is mapped by the X server some time after it is shown).
class OwnerHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        // Commands and presses are noted and still passed on; the tick is consumed here.
        if (m == WM_COMMAND) commands.push_back(LOWORD(w));
        if (m == WM_LBUTTONDOWN) ++presses;
        if (m == WM_TIMER && w == kTickTimer && tick) {
            tick();
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    std::function<void()> tick;
    std::vector<int> commands;
    int presses = 0;
};

class MenuGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SGtkPresenter::CanPresent()) GTEST_SKIP() << "no display";
        kit.WriteRes("layout", "owner.xml", kOwnerLayout);
        kit.WriteRes("smenuex", "gui.xml", kMenuXml);
        // Set before the owner is created, which takes its presenter from this factory.
        kit.app().SetPresenterFactory(SGtkPresenter::MakeFactory());
        // A connection of the test's own, separate from GDK's, for injecting input and watching
        // another window.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_NE(owner.Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
        owner.ShowWindow(SW_SHOW);
        auto* presenter = dynamic_cast<SGtkPresenter*>(owner.GetPresenter());
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(testing_support::PumpUntil([&] { return presenter->IsMapped(); }));
        ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:gui"));
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }
    void ClickAt(GtkWindow* window, const CPoint& client) {
        int x = 0, y = 0;
        // XTest wants screen coordinates: with the window's origin at (40, 40), client (280, 180)
        // becomes (320, 220).
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        ClickAtScreen(CPoint(x + client.x, y + client.y));
    }
    void ClickAtScreen(const CPoint& pt) {
        XTestFakeMotionEvent(display, -1, pt.x, pt.y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        // Xlib buffers requests; without the flush they could stay unsent while the menu's loop
        // runs, as nothing else uses this connection then.
        XFlush(display);
    }
    void TypeKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }
    GtkWindow* OwnerWindow() const { return dynamic_cast<SGtkPresenter*>(owner.GetPresenter())->GetGtkWindow(); }
    // True while GDK has the seat's pointer and keyboard grabbed (not just a held button's grab).
    static bool SeatHeld(SGtkPresenter& popup) {
        GdkDisplay* gdk = gtk_widget_get_display(GTK_WIDGET(popup.GetGtkWindow()));
        GdkSeat* seat = gdk_display_get_default_seat(gdk);
        return gdk_display_device_is_grabbed(gdk, gdk_seat_get_pointer(seat)) != FALSE &&
               gdk_display_device_is_grabbed(gdk, gdk_seat_get_keyboard(seat)) != FALSE;
    }
    // Tracks the menu at (60, 60) and, once its popup is mapped, runs `act` once. The result
    // of the track; -1 when the watchdog had to end it.
    int TrackAndAct(const std::function<void(SGtkPresenter& popup)>& act) {
        bool acted = false;
        owner.tick = [&] {
            SMenuExWnd* wnd = menu.GetMenuWnd();
            auto* popup = wnd != nullptr ? dynamic_cast<SGtkPresenter*>(wnd->GetPresenter()) : nullptr;
            // The timer fires repeatedly, and early ticks may find no menu window or one not
            // mapped yet; they do nothing.
            if (acted || popup == nullptr || !popup->IsMapped()) return;
            acted = true;
            act(*popup);
        };
        // Started before the track, since TrackPopupMenu returns only after the menu's loop has
        // ended.
        owner.SetTimer(kTickTimer, 20);
        testing_support::LoopWatchdog watchdog(10);
        const int id = menu.TrackPopupMenu(0, 60, 60, owner.GetHwnd());
        // The tick function refers to locals of this call, so it must not fire after the return.
        owner.KillTimer(kTickTimer);
        if (watchdog.Fired()) {
            // Leftovers of a forced end must not reach the next pump. The -1 is neither an item id
            // nor the 0 of a menu closed without a choice.
            testing_support::DiscardPendingMessages();
            return -1;
        }
        return id;
    }

    KitTestApp kit;
    OwnerHost owner{L"LAYOUT:owner"};
    SMenuEx menu;
    Display* display = nullptr;
};

}  // namespace

TEST_F(MenuGuiTest, ARealClickOnAnItemReachesTheOwnerAsItsCommand) {
    const int id = TrackAndAct([&](SGtkPresenter& popup) {
        // Rows count from 0, so row 2 is the item with id 23.
        ClickAt(popup.GetGtkWindow(), menu.GetMenuWnd()->GetRow(2)->GetWindowRect().CenterPoint());
    });
    EXPECT_EQ(id, 23);
    // The command may still be in the message queue when the track returns, so pump until it
    // shows.
    EXPECT_TRUE(testing_support::PumpUntil([&] { return !owner.commands.empty(); }));
    EXPECT_EQ(owner.commands, std::vector<int>{23});
}

TEST_F(MenuGuiTest, ARealClickOnTheOwnerClosesTheMenuAndGoesNowhereElse) {
    const int id = TrackAndAct([&](SGtkPresenter&) {
        auto* presenter = dynamic_cast<SGtkPresenter*>(owner.GetPresenter());
        ClickAt(presenter->GetGtkWindow(), CPoint(280, 180));
    });
    EXPECT_EQ(id, 0);
    // The condition never holds, so this pumps for the whole time limit and gives a stray press or
    // command the chance to show up.
    testing_support::PumpUntil([] { return false; }, 1);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(owner.presses, 0);
    EXPECT_EQ(menu.GetMenuWnd(), nullptr);
}

TEST_F(MenuGuiTest, AMenuOpenedUnderThePointerAfterARealClickTakesARealClickOnItsItem) {
    // The click that opens a menu leaves the pointer, and without a window manager the focus,
    // on the owner; moving onto the popup takes the focus away from the owner.
    ClickAt(OwnerWindow(), CPoint(70, 70));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return owner.presses == 1; }));
    bool held = false;
    const int id = TrackAndAct([&](SGtkPresenter& popup) {
        // Read before the click, since the click closes the menu and ends the hold.
        held = SeatHeld(popup) && popup.IsHoldingInput();
        ClickAt(popup.GetGtkWindow(), menu.GetMenuWnd()->GetRow(1)->GetWindowRect().CenterPoint());
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(id, 22);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return !owner.commands.empty(); }));
    EXPECT_EQ(owner.commands, std::vector<int>{22});
    // Still the one press that came before the menu; the click on the item did not pass through.
    EXPECT_EQ(owner.presses, 1);
}

TEST_F(MenuGuiTest, RealKeysReachTheMenuThroughItsHoldWithoutTheFocus) {
    // Down moves to the first item and Down again to the second, so Return gives 22. Escape closes
    // without a choice, hence 0 and no command.
    const struct {
        std::vector<KeySym> keys;
        int want;
    } kCases[] = {{{XK_Down, XK_Down, XK_Return}, 22}, {{XK_Down, XK_Escape}, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        owner.commands.clear();
        const int id = TrackAndAct([&](SGtkPresenter&) {
            for (KeySym sym : c.keys) TypeKey(sym);
        });
        EXPECT_EQ(id, c.want);
        testing_support::PumpUntil([] { return false; }, 1);
        EXPECT_EQ(owner.commands, c.want != 0 ? std::vector<int>{c.want} : std::vector<int>{});
    }
}

TEST_F(MenuGuiTest, ARealClickOnAnotherProgramsWindowClosesTheMenuAndNeverReachesThatWindow) {
    // Another X client's window beside the owner, listening for presses.
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 420, 60, 120, 90, 0, 0, 0xFFFFFF);
    XSetWindowAttributes attrs{};
    // Keeps a window manager from moving or framing the window, so the click at (480, 100) lands
    // in its area of 420..540 by 60..150. It has to be set before the window is mapped.
    attrs.override_redirect = True;
    XChangeWindowAttributes(display, other, CWOverrideRedirect, &attrs);
    XSelectInput(display, other, ButtonPressMask | ButtonReleaseMask);
    XMapRaised(display, other);
    XSync(display, False);
    ASSERT_TRUE(testing_support::PumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, other, &a) != 0 && a.map_state == IsViewable;
    }));

    const int id = TrackAndAct([&](SGtkPresenter&) { ClickAtScreen(CPoint(480, 100)); });
    EXPECT_EQ(id, 0);
    testing_support::PumpUntil([] { return false; }, 1);
    EXPECT_EQ(menu.GetMenuWnd(), nullptr);
    EXPECT_TRUE(owner.commands.empty());
    XEvent e;
    // The window asked for presses on this connection, so one that got through would be queued
    // here.
    EXPECT_FALSE(XCheckTypedWindowEvent(display, other, ButtonPress, &e));

    // The menu let go of the input: the next click is that window's.
    ClickAtScreen(CPoint(480, 100));
    XSync(display, False);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return XCheckTypedWindowEvent(display, other, ButtonPress, &e); }));
    XDestroyWindow(display, other);
    XFlush(display);
}

TEST_F(MenuGuiTest, TheOwnersCaptureLetGoWhileTheMenuIsOpenLeavesTheMenusHold) {
    // The owner holds the mouse (its grab) when the menu opens, and lets go while it is open.
    ::SetCapture(owner.GetHwnd());
    // Without the owner's grab at the start the test would prove nothing.
    ASSERT_TRUE(dynamic_cast<SGtkPresenter*>(owner.GetPresenter())->HasGrab());
    bool heldAfter = false;
    const int id = TrackAndAct([&](SGtkPresenter& popup) {
        ::ReleaseCapture();
        // Checked after the owner has let go and before the click closes the menu: dropping the
        // owner's grab must not drop the seat grab that the popup holds.
        heldAfter = SeatHeld(popup) && popup.IsHoldingInput();
        ClickAt(OwnerWindow(), CPoint(280, 180));
    });
    EXPECT_TRUE(heldAfter);
    EXPECT_EQ(id, 0);
    testing_support::PumpUntil([] { return false; }, 1);
    EXPECT_EQ(owner.presses, 0);
    EXPECT_EQ(::GetCapture(), nullptr);
}
