#include "SGtkPresenter.h"
#include "TestOutput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "SGtkInput.h"
#include "SHostWnd.h"
#include "SEvents.h"
#include "SResProviderPE.h"
#include "SRichEdit.h"
#include "Screen.h"
#include "Utf.h"
#include "VirtualClock.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace SOUI;
using testing_support::KitTestApp;
using testing_support::PumpUntil;

namespace {

const char kLayout[] =
    "<SOUI name='main' width='200' height='120'>"
    "<root>"
    "<button name='btn' pos='20,20' size='60,30'/>"
    "<window name='fill' pos='0,60,-0,-0'/>"
    "</root>"
    "</SOUI>";

// Records the command events and the keyboard and wheel messages that reach it.
class CommandHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_MOUSEWHEEL) input.push_back({m, w});
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    BOOL _HandleEvent(EventArgs* e) override {
        if (e->GetEventID() == EVT_CMD) commands.push_back(e->nameFrom.str());
        return FALSE;
    }
    std::vector<std::wstring> commands;
    std::vector<std::pair<UINT, WPARAM>> input;
};

// Records the WM_SIZE types and the WM_MOUSEMOVE points that reach it.
class StateHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == WM_SIZE) sizes.push_back(w);
        if (m == WM_MOUSEMOVE) moves.emplace_back(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    bool Moved(const CPoint& pt) const { return std::find(moves.begin(), moves.end(), pt) != moves.end(); }
    std::vector<WPARAM> sizes;
    std::vector<CPoint> moves;
};

// Takes the capture on a press and keeps it after the release.
class SStickyCapture : public SWindow {
    SOUI_CLASS_NAME(SStickyCapture, SWindow, L"stickycapture")
protected:
    void OnLButtonDown(UINT, const CPoint&) override { SetCapture(); }
    void OnLButtonUp(UINT, const CPoint&) override {}
};

class GtkHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SGtkPresenter::CanPresent()) GTEST_SKIP() << "no display";
        kit.WriteRes("layout", "main.xml", kLayout);
        kit.app().SetPresenterFactory(SGtkPresenter::MakeFactory());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }
    // Moves the real pointer to a client point of the host and clicks `button` (4: wheel up).
    void ClickAt(GtkWindow* window, const CPoint& client, unsigned int button = 1) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        XTestFakeMotionEvent(display, -1, x + client.x, y + client.y, CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
    }
    // Creates `host` at (x, y), shows it and waits until the server maps it; null on failure.
    static SGtkPresenter* Show(SHostWnd& host, int x = 0, int y = 0) {
        if (host.Create(nullptr, WS_POPUP, 0, x, y, 0, 0) == nullptr) return nullptr;
        auto* presenter = dynamic_cast<SGtkPresenter*>(host.GetPresenter());
        if (presenter == nullptr) return nullptr;
        host.ShowWindow(SW_SHOW);
        return PumpUntil([&] { return presenter->IsMapped(); }) ? presenter : nullptr;
    }
    // Creates `host` owned by `owner` at (x, y), shows it without activating it and waits until
    // the server maps it; null on failure.
    static SGtkPresenter* ShowOwned(SHostWnd& host, HWND owner, int x, int y) {
        if (host.Create(owner, WS_POPUP, 0, x, y, 0, 0) == nullptr) return nullptr;
        auto* presenter = dynamic_cast<SGtkPresenter*>(host.GetPresenter());
        if (presenter == nullptr) return nullptr;
        host.ShowWindow(SW_SHOWNOACTIVATE);
        return PumpUntil([&] { return presenter->IsMapped(); }) ? presenter : nullptr;
    }
    // The colour (0xRRGGBB) the X server shows at a client point of the host.
    unsigned long ScreenPixel(GtkWindow* window, const CPoint& client) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x + client.x, y + client.y, 1, 1, AllPlanes,
                                  ZPixmap);
        if (image == nullptr) return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Moves the real pointer to a client point of the host (outside it too).
    void PointerTo(GtkWindow* window, const CPoint& client) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        XTestFakeMotionEvent(display, -1, x + client.x, y + client.y, CurrentTime);
        XFlush(display);
    }
    void Button(bool press) {
        XTestFakeButtonEvent(display, 1, press ? True : False, CurrentTime);
        XFlush(display);
    }
    // Where the X server has the window (no window manager: no frame, root coordinates).
    CRect ServerRect(GtkWindow* window) {
        const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, xid, &a) == 0) return CRect();
        return CRect(a.x, a.y, a.x + a.width, a.y + a.height);
    }
    // What a window manager does when it maximises or restores a window: the EWMH state
    // property, then the geometry.
    void ActAsWindowManager(GtkWindow* window, bool maximised, const CRect& rc) {
        const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom atoms[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                               XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms), maximised ? 2 : 0);
        XMoveResizeWindow(display, xid, rc.left, rc.top, rc.Width(), rc.Height());
        XFlush(display);
    }
    // True once the X server saw an ICCCM iconify request for the window.
    bool SawIconifyRequest(GtkWindow* window) {
        const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
        const Atom changeState = XInternAtom(display, "WM_CHANGE_STATE", False);
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && e.xclient.window == xid && e.xclient.message_type == changeState &&
                e.xclient.data.l[0] == IconicState) {
                iconifyRequested = true;
            }
        }
        return iconifyRequested;
    }
    void TypeKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }

    KitTestApp kit;
    Display* display = nullptr;
    bool iconifyRequested = false;
};

TEST_F(GtkHostTest, ARealClickFiresTheCommandAndAResizeMovesTheLayout) {
    CommandHost host(L"LAYOUT:main");
    // One the window system may resize: a fixed window keeps its size.
    host.SetHostAttribute(L"resizable", L"1");
    SGtkPresenter* presenter = Show(host, 50, 40);
    ASSERT_NE(presenter, nullptr);

    // "draw" shows the host's back buffer (white under the widgets; the screen starts black).
    const uint32_t shown = SBitmap::GetPixel(host.RenderBackBuffer(), 5, 70) & 0xFFFFFF;
    EXPECT_NE(shown, 0u);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(presenter->GetGtkWindow(), CPoint(5, 70)) == shown; }));

    ClickAt(presenter->GetGtkWindow(), host.FindChildByName(L"btn")->GetWindowRect().CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty(); }));
    EXPECT_EQ(host.commands, std::vector<std::wstring>{L"btn"});

    gtk_window_resize(presenter->GetGtkWindow(), 300, 180);
    SWindow* fill = host.FindChildByName(L"fill");
    ASSERT_TRUE(PumpUntil([&] { return fill->GetWindowRect() == CRect(0, 60, 300, 180); }))
        << "fill stayed at " << fill->GetWindowRect().right << "x" << fill->GetWindowRect().bottom;
    CRect rc;
    host.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(300, 180));

    const std::filesystem::path png = kit.dir().path() / "host.png";
    std::string error;
    ASSERT_TRUE(host.SaveToPng(SStringW(png.wstring().c_str()), &error)) << error;
    EXPECT_EQ(testing_support::TempDir::ReadFile(png).substr(1, 3), "PNG");

    host.DestroyWindow();
    EXPECT_EQ(presenter->GetGtkWindow(), nullptr);
}

TEST_F(GtkHostTest, RealKeysAndWheelArriveAsWindowsMessages) {
    CommandHost host(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(host, 30, 30);
    ASSERT_NE(presenter, nullptr);

    ClickAt(presenter->GetGtkWindow(), CPoint(100, 100), 5);  // wheel down: also puts the pointer in
    ASSERT_TRUE(PumpUntil([&] { return !host.input.empty(); }));
    TypeKey(XK_a);
    ASSERT_TRUE(PumpUntil([&] { return host.input.size() >= 4; }));
    const std::vector<std::pair<UINT, WPARAM>> want = {{WM_MOUSEWHEEL, MAKEWPARAM(0, -120)},
                                                       {WM_KEYDOWN, 'A'},
                                                       {WM_CHAR, L'a'},
                                                       {WM_KEYUP, 'A'}};
    EXPECT_EQ(host.input, want);
}

TEST_F(GtkHostTest, RealKeysTypeIntoTheEditARealClickFocused) {
    kit.WriteRes("layout", "edit.xml",
                 "<SOUI width='240' height='80'><root colorBkgnd='#FFFFFF'>"
                 "<edit name='e' pos='10,10' size='220,30' font='size:14' colorBkgnd='#F5F7FA'/>"
                 "</root></SOUI>");
    SHostWnd host(L"LAYOUT:edit");
    SGtkPresenter* presenter = Show(host, 40, 40);
    ASSERT_NE(presenter, nullptr);
    auto* edit = host.FindChildByName2<SRichEdit>(L"e");
    int changes = 0;
    edit->GetEventSet()->subscribeEvent(EventRENotify::EventID, FunctorSlot([&](EventArgs* e) {
                                            changes += static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE;
                                            return true;
                                        }));

    ClickAt(presenter->GetGtkWindow(), edit->GetWindowRect().CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused() && host.IsImeOn(); }));
    for (KeySym sym : {XK_h, XK_i, XK_space, XK_2, XK_BackSpace, XK_Left, XK_a}) TypeKey(sym);
    ASSERT_TRUE(PumpUntil([&] { return edit->GetWindowText() == L"hia "; }))
        << "the edit holds \"" << win32::EncodeUtf8(edit->GetWindowText().str()) << "\"";
    EXPECT_EQ(edit->GetTextModel().GetCaret(), 3);
    EXPECT_EQ(changes, 6);

    const std::filesystem::path png = testing_support::TestOutputPath("SRichEditTypingGuiTest.png");
    std::string error;
    EXPECT_TRUE(host.SaveToPng(SStringW(png.wstring().c_str()), &error)) << error;
    host.DestroyWindow();
}

TEST_F(GtkHostTest, AnInputMethodCompositionShowsInTheEditUntilItCommits) {
    // GTK's own input method: Ctrl+Shift+U, hex digits and space compose one character.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    kit.WriteRes("layout", "edit.xml",
                 "<SOUI width='240' height='80'><root colorBkgnd='#FFFFFF'>"
                 "<edit name='e' pos='10,10' size='220,30' font='size:14'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:edit");
    SGtkPresenter* presenter = Show(host, 40, 40);
    ASSERT_NE(presenter, nullptr);
    auto* edit = host.FindChildByName2<SRichEdit>(L"e");
    ClickAt(presenter->GetGtkWindow(), edit->GetWindowRect().CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused() && host.IsImeOn(); }));

    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    TypeKey(XK_u);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    for (KeySym sym : {XK_4, XK_f, XK_6, XK_0}) TypeKey(sym);
    ASSERT_TRUE(PumpUntil([&] { return edit->GetPreeditText().GetLength() > 1; }));
    EXPECT_TRUE(edit->GetWindowText().IsEmpty());  // composing is not typing yet
    TypeKey(XK_space);
    ASSERT_TRUE(PumpUntil([&] { return edit->GetWindowText() == L"你"; }))
        << "the edit holds \"" << win32::EncodeUtf8(edit->GetWindowText().str()) << "\"";
    EXPECT_TRUE(edit->GetPreeditText().IsEmpty());
    host.DestroyWindow();
}

TEST_F(GtkHostTest, TheWindowManagersCloseOnlyAsksTheHost) {
    CommandHost host(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(host);
    ASSERT_NE(presenter, nullptr);

    // A delete-event leaves the GTK window alone; the host's WM_CLOSE default destroys it.
    GdkEvent* del = gdk_event_new(GDK_DELETE);
    del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow()))));
    gtk_main_do_event(del);
    gdk_event_free(del);
    EXPECT_TRUE(host.IsWindow());
    ASSERT_TRUE(PumpUntil([&] { return !host.IsWindow(); }));
}

TEST_F(GtkHostTest, ToolWindowsArePopups) {
    kit.WriteRes("layout", "tip.xml", "<SOUI toolWindow='1' width='40' height='20'/>");
    for (const wchar_t* name : {L"LAYOUT:tip", L"LAYOUT:main"}) {
        SCOPED_TRACE(name);
        SHostWnd host(name);
        ASSERT_NE(host.Create(), nullptr);
        auto* presenter = dynamic_cast<SGtkPresenter*>(host.GetPresenter());
        ASSERT_NE(presenter, nullptr);
        EXPECT_EQ(gtk_window_get_window_type(presenter->GetGtkWindow()) == GTK_WINDOW_POPUP, host.IsToolWindow());
    }
}

TEST(GtkInputTest, KeyvalsMapToVirtualKeys) {
    const struct {
        unsigned int keyval;
        UINT vk;
    } cases[] = {{GDK_KEY_a, 'A'},          {GDK_KEY_Z, 'Z'},          {GDK_KEY_7, '7'},
                 {GDK_KEY_F5, VK_F1 + 4},   {GDK_KEY_Return, VK_RETURN}, {GDK_KEY_KP_Enter, VK_RETURN},
                 {GDK_KEY_ISO_Left_Tab, VK_TAB}, {GDK_KEY_Escape, VK_ESCAPE}, {GDK_KEY_KP_Left, VK_LEFT},
                 {GDK_KEY_Alt_R, VK_MENU},  {GDK_KEY_Delete, VK_DELETE}, {GDK_KEY_dead_acute, 0}};
    for (const auto& c : cases) EXPECT_EQ(VkFromKeyval(c.keyval), c.vk) << gdk_keyval_name(c.keyval);
}

TEST(GtkInputTest, ModifierStateGivesMouseKeyBits) {
    EXPECT_EQ(MouseKeyBits(GDK_BUTTON1_MASK | GDK_SHIFT_MASK), MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(MouseKeyBits(GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_CONTROL_MASK),
              MK_MBUTTON | MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(MouseKeyBits(GDK_MOD1_MASK), 0u);
    EXPECT_EQ(MouseButtonBit(3), MK_RBUTTON);
    EXPECT_EQ(MouseButtonBit(8), 0u);
}

TEST(GtkInputTest, SmoothScrollingSumsToWholeNotches) {
    WheelAccumulator wheel;
    EXPECT_EQ(wheel.AddSmooth(0.4), 0);
    EXPECT_EQ(wheel.AddSmooth(0.7), -1);  // down
    EXPECT_EQ(wheel.AddSmooth(-2.1), 2);  // up: the 0.1 left over plus 2.1 back
    EXPECT_EQ(wheel.AddSmooth(-0.05), 0);
}

}  // namespace

TEST_F(GtkHostTest, MaximiseAndRestoreReachTheDisplayAndTheWindowManagersChangesComeBackAsWmSize) {
    StateHost host(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(host, 40, 30);
    ASSERT_NE(presenter, nullptr);
    GtkWindow* window = presenter->GetGtkWindow();
    const CRect normal(40, 30, 240, 150);
    ASSERT_TRUE(PumpUntil([&] { return ServerRect(window) == normal; }));

    // Asked by the host. Xvfb has no window manager to act on the maximise request, so what
    // shows is the presenter's own move to the work area (its monitor's work area) and back.
    const CRect work = win32::GetWorkAreaForWindow(host);
    host.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_EQ(host.sizes.back(), SIZE_MAXIMIZED);
    EXPECT_TRUE(PumpUntil([&] { return ServerRect(window) == work; }));
    host.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(host.sizes.back(), SIZE_RESTORED);
    EXPECT_TRUE(PumpUntil([&] { return ServerRect(window) == normal; }));

    // Done by the window manager, played by this test: the host follows as Windows reports it.
    const CRect managed(0, 0, 640, 480);
    host.sizes.clear();
    ActAsWindowManager(window, true, managed);
    ASSERT_TRUE(PumpUntil([&] {
        CRect rc;
        host.GetWindowRect(&rc);
        return ::IsZoomed(host) && rc == managed;
    }));
    // No detour through a stale or restored size on the way.
    EXPECT_EQ(std::count(host.sizes.begin(), host.sizes.end(), SIZE_MAXIMIZED), std::ssize(host.sizes));
    // The host never pushes its own idea of the state's geometry over the window manager's.
    ActAsWindowManager(window, false, normal);
    ASSERT_TRUE(PumpUntil([&] {
        CRect rc;
        host.GetWindowRect(&rc);
        return !::IsZoomed(host) && rc == normal && ServerRect(window) == normal;
    }));
    EXPECT_EQ(host.sizes.back(), SIZE_RESTORED);

    // Minimising asks the window manager (ICCCM); one that unmaps and maps the window again
    // iconifies and restores the host.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    host.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(::IsIconic(host));
    EXPECT_TRUE(PumpUntil([&] { return SawIconifyRequest(window); }));
    const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
    XUnmapWindow(display, xid);
    XFlush(display);
    ASSERT_TRUE(PumpUntil([&] { return !presenter->IsMapped(); }));
    EXPECT_TRUE(::IsIconic(host));
    XMapWindow(display, xid);
    XFlush(display);
    ASSERT_TRUE(PumpUntil([&] { return !::IsIconic(host); }));
    EXPECT_EQ(host.sizes.back(), SIZE_RESTORED);
}

TEST_F(GtkHostTest, ACapturingWidgetHoldsARealPointerGrabUntilItLetsGoOrItBreaks) {
    kit.app().RegisterWindowClass<SStickyCapture>();
    kit.WriteRes("layout", "grab.xml",
                 "<SOUI width='200' height='120'><root>"
                 "<button name='btn' pos='10,10' size='60,30'/>"
                 "<stickycapture name='sticky' pos='100,10' size='60,30'/>"
                 "</root></SOUI>");
    StateHost host(L"LAYOUT:grab");
    SGtkPresenter* presenter = Show(host, 30, 30);
    ASSERT_NE(presenter, nullptr);
    GtkWindow* window = presenter->GetGtkWindow();
    GdkDisplay* gdk = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk));
    // Only explicit grabs count here; the one a held button makes by itself does not.
    const auto grabbed = [&] { return gdk_display_device_is_grabbed(gdk, pointer) != FALSE; };

    // A pressed button holds the grab while it is pressed.
    PointerTo(window, CPoint(40, 25));
    Button(true);
    ASSERT_TRUE(PumpUntil([&] { return host.GetCapture() != 0 && grabbed(); }));
    EXPECT_EQ(::GetCapture(), host.GetHwnd());
    Button(false);
    ASSERT_TRUE(PumpUntil([&] { return host.GetCapture() == 0 && !grabbed(); }));

    // A widget that keeps the capture after the release still gets the pointer outside the
    // window, which only a grab of its own gives it.
    PointerTo(window, CPoint(130, 25));
    Button(true);
    Button(false);
    SWindow* sticky = host.FindChildByName(L"sticky");
    ASSERT_TRUE(PumpUntil([&] { return host.GetCapture() == sticky->GetSwnd() && presenter->HasGrab(); }));
    EXPECT_TRUE(grabbed());
    PointerTo(window, CPoint(300, 250));
    EXPECT_TRUE(PumpUntil([&] { return host.Moved(CPoint(300, 250)); }));

    // Let go: the pointer outside belongs to others again (the move back in arrives, the one
    // outside before it does not).
    sticky->ReleaseCapture();
    EXPECT_FALSE(presenter->HasGrab());
    EXPECT_TRUE(PumpUntil([&] { return !grabbed(); }));
    PointerTo(window, CPoint(310, 260));
    PointerTo(window, CPoint(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return host.Moved(CPoint(5, 5)); }));
    EXPECT_FALSE(host.Moved(CPoint(310, 260)));

    // Another grab breaks the capture's: WM_CAPTURECHANGED ends it in the host and the core.
    PointerTo(window, CPoint(130, 25));
    Button(true);
    Button(false);
    ASSERT_TRUE(PumpUntil([&] { return presenter->HasGrab(); }));
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(other), 400, 400);
    gtk_widget_show(other);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(other) != FALSE; }));
    GdkSeat* seat = gdk_display_get_default_seat(gdk);
    ASSERT_EQ(gdk_seat_grab(seat, gtk_widget_get_window(other), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                            nullptr, nullptr, nullptr),
              GDK_GRAB_SUCCESS);
    PointerTo(window, CPoint(140, 25));  // GDK notices the change with the next pointer event
    EXPECT_TRUE(PumpUntil([&] { return host.GetCapture() == 0 && ::GetCapture() == nullptr; }));
    EXPECT_FALSE(presenter->HasGrab());
    gdk_seat_ungrab(seat);
    gtk_widget_destroy(other);
}

TEST_F(GtkHostTest, ATranslucentHostGetsAnRgbaVisualAndShowsItsAlpha) {
    kit.WriteRes("layout", "toast.xml",
                 "<SOUI translucent='1' width='80' height='40'><root>"
                 "<window pos='0,0,-0,-0' colorBkgnd='#FFFFFF'/></root></SOUI>");
    SHostWnd toast(L"LAYOUT:toast");
    SHostWnd plain(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(toast, 20, 20);
    ASSERT_NE(presenter, nullptr);
    ASSERT_NE(plain.Create(), nullptr);
    GtkWindow* window = presenter->GetGtkWindow();
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
    if (rgba == nullptr) GTEST_SKIP() << "the screen has no RGBA visual";
    EXPECT_EQ(gdk_window_get_visual(gtk_widget_get_window(GTK_WIDGET(window))), rgba);
    auto* plainWindow = dynamic_cast<SGtkPresenter*>(plain.GetPresenter())->GetGtkWindow();
    EXPECT_NE(gdk_window_get_visual(gtk_widget_get_window(GTK_WIDGET(plainWindow))), rgba);

    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(window, CPoint(10, 10)) == 0xFFFFFF; }));
    // Without a compositing manager the server shows the premultiplied colour: half-alpha
    // white is mid grey.
    ASSERT_TRUE(SetLayeredWindowAttributes(toast, 0, 128, LWA_ALPHA));
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(window, CPoint(10, 10)) == 0x808080; }))
        << std::hex << ScreenPixel(window, CPoint(10, 10));
}

TEST_F(GtkHostTest, TheHoveredWidgetsCursorIsTheDrawingAreas) {
    kit.WriteRes("layout", "cursor.xml",
                 "<SOUI width='200' height='120'><root>"
                 "<link name='link' pos='10,10' size='60,20'>go</link>"
                 "<window name='plain' pos='100,10' size='60,20'/>"
                 "</root></SOUI>");
    SHostWnd host(L"LAYOUT:cursor");
    SGtkPresenter* presenter = Show(host, 30, 30);
    ASSERT_NE(presenter, nullptr);
    GtkWindow* window = presenter->GetGtkWindow();
    // The drawing area is the main child of the overlay that holds the native-child layer.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window));
    GdkWindow* area = gtk_widget_get_window(gtk_bin_get_child(GTK_BIN(overlay)));
    PointerTo(window, CPoint(20, 20));
    EXPECT_TRUE(PumpUntil([&] { return gdk_window_get_cursor(area) != nullptr; }));
    PointerTo(window, CPoint(120, 20));
    EXPECT_TRUE(PumpUntil([&] { return gdk_window_get_cursor(area) == nullptr; }));  // the arrow
}

namespace {

// A text property of an X window as UTF-8 (_NET_WM_NAME), empty when it is not set.
std::string Utf8Property(Display* display, ::Window xid, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xid, XInternAtom(display, name, False), 0, 4096, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) != Success) {
        return {};
    }
    std::string text = data != nullptr && format == 8 ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data != nullptr) XFree(data);
    return text;
}

// The sizes (width x height) of the pictures in the window's _NET_WM_ICON.
std::vector<std::pair<long, long>> IconSizes(Display* display, ::Window xid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::pair<long, long>> sizes;
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success) {
        return sizes;
    }
    // Format 32 comes as longs: width, height, then width x height pixels, picture after picture.
    const auto* cells = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; data != nullptr && format == 32 && i + 2 <= count;) {
        sizes.emplace_back(cells[i], cells[i + 1]);
        i += 2 + static_cast<unsigned long>(cells[i] * cells[i + 1]);
    }
    if (data != nullptr) XFree(data);
    return sizes;
}

// The minimum size in the window's WM_NORMAL_HINTS, what a window manager keeps a resize to;
// (0, 0) when it gives none.
CSize MinSizeHint(Display* display, ::Window xid) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, xid, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) return CSize();
    return CSize(hints.min_width, hints.min_height);
}

// The maximum size in the window's WM_NORMAL_HINTS; (0, 0) when it gives none.
CSize MaxSizeHint(Display* display, ::Window xid) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, xid, &hints, &supplied) == 0 || (hints.flags & PMaxSize) == 0) return CSize();
    return CSize(hints.max_width, hints.max_height);
}

::Window XidOf(const SGtkPresenter& presenter) {
    return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(presenter.GetGtkWindow())));
}

}  // namespace

TEST_F(GtkHostTest, TheTitleAndTheProgramsIconReachTheXWindowAndTheTitleFollowsItsChanges) {
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    kit.WriteRes("layout", "titled.xml", "<SOUI title='压缩 PDF 文件' width='160' height='60'><root/></SOUI>");
    SHostWnd host(L"LAYOUT:titled");
    SGtkPresenter* presenter = Show(host, 30, 30);
    ASSERT_NE(presenter, nullptr);
    const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())));
    const auto title = [&] { return Utf8Property(display, xid, "_NET_WM_NAME"); };

    EXPECT_TRUE(PumpUntil([&] { return title() == "压缩 PDF 文件"; })) << title();
    // Every size of the program's icon: resources/icon_logo/24.png, 29.png and 30.png.
    std::vector<std::pair<long, long>> sizes = IconSizes(display, xid);
    std::sort(sizes.begin(), sizes.end());
    const std::vector<std::pair<long, long>> want{{24, 24}, {29, 29}, {30, 30}};
    EXPECT_EQ(sizes, want);

    const struct {
        const char* how;
        std::function<void()> change;
        const char* want;
    } kChanges[] = {
        {"SetWindowTextW", [&] { ::SetWindowTextW(host, L"图片压缩"); }, "图片压缩"},
        {"the title attribute", [&] { host.SetHostAttribute(L"title", L"视频压缩 – 2"); }, "视频压缩 – 2"},
        {"emptied", [&] { ::SetWindowTextW(host, L""); }, ""},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.how);
        c.change();
        EXPECT_EQ(win32::EncodeUtf8(host.GetTitle().str()), c.want);
        EXPECT_TRUE(PumpUntil([&] { return title() == c.want; })) << title();
    }

    // Tool windows (tooltips, menus) are no program windows: no icon of their own.
    kit.WriteRes("layout", "tool.xml", "<SOUI title='tip' toolWindow='1' width='40' height='20'/>");
    SHostWnd tool(L"LAYOUT:tool");
    SGtkPresenter* toolPresenter = Show(tool, 240, 30);
    ASSERT_NE(toolPresenter, nullptr);
    const ::Window toolXid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(toolPresenter->GetGtkWindow())));
    EXPECT_TRUE(PumpUntil([&] { return Utf8Property(display, toolXid, "_NET_WM_NAME") == "tip"; }));
    EXPECT_TRUE(IconSizes(display, toolXid).empty());
}

TEST_F(GtkHostTest, AnOwnedWindowIsTransientForItsOwnersWindow) {
    SHostWnd owner(L"LAYOUT:main"), owned(L"LAYOUT:main"), alone(L"LAYOUT:main");
    ASSERT_NE(owner.Create(), nullptr);
    ASSERT_NE(owned.Create(owner), nullptr);
    ASSERT_NE(alone.Create(), nullptr);
    const auto xidOf = [](const SHostWnd& host) -> ::Window {
        auto* presenter = dynamic_cast<SGtkPresenter*>(host.GetPresenter());
        if (presenter == nullptr) return 0;
        return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())));
    };
    // What the window manager reads: WM_TRANSIENT_FOR on the X window.
    const auto transientFor = [&](const SHostWnd& host) -> ::Window {
        ::Window parent = 0;
        if (XGetTransientForHint(display, xidOf(host), &parent) == 0) return 0;
        return parent;
    };
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(transientFor(owned), xidOf(owner));
    EXPECT_EQ(transientFor(alone), 0u);
    EXPECT_EQ(transientFor(owner), 0u);
}

TEST_F(GtkHostTest, ADisabledWindowTakesNoRealClicksOrKeys) {
    CommandHost host(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(host, 30, 30);
    ASSERT_NE(presenter, nullptr);
    const CPoint button = host.FindChildByName(L"btn")->GetWindowRect().CenterPoint();
    const struct {
        const char* name;
        BOOL enabled;
        std::vector<std::wstring> commands;
        std::vector<std::pair<UINT, WPARAM>> input;
    } kCases[] = {
        {"disabled: nothing comes", FALSE, {}, {}},
        {"enabled again: all comes",
         TRUE,
         {L"btn"},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, -120)}, {WM_KEYDOWN, 'A'}, {WM_CHAR, L'a'}, {WM_KEYUP, 'A'}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        host.EnableWindow(c.enabled);
        host.commands.clear();
        host.input.clear();
        ClickAt(presenter->GetGtkWindow(), button);
        ClickAt(presenter->GetGtkWindow(), CPoint(100, 100), 5);
        TypeKey(XK_a);
        // Every event the server made is with GTK after the round trip; then it is handled.
        XSync(display, False);
        gdk_display_sync(gdk_display_get_default());
        PumpUntil([&] { return host.input.size() >= c.input.size() && gtk_events_pending() == FALSE; });
        win32::PumpPending();
        EXPECT_EQ(host.commands, c.commands);
        EXPECT_EQ(host.input, c.input);
    }
}

TEST_F(GtkHostTest, AHostsMinimumSizeReachesTheWindowManagerInPixelsAtItsScale) {
    kit.WriteRes("layout", "minsized.xml", "<SOUI width='300' height='200' minsize='240,150' resizable='1'><root/></SOUI>");
    SHostWnd host(L"LAYOUT:minsized");
    SGtkPresenter* presenter = Show(host, 20, 20);
    ASSERT_NE(presenter, nullptr);
    const ::Window xid = XidOf(*presenter);
    // How the window bases follow a new DPI: the widgets' scale, then the window's size.
    const auto rescale = [&](int scale, int width, int height) {
        host.GetRoot()->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        host.SetWindowPos(nullptr, 20, 20, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const struct {
        const char* step;
        std::function<void()> change;
        CSize minimum;
        CSize size;  // (0, 0): not checked
    } kSteps[] = {
        {"as the layout asks", [] {}, {240, 150}, {300, 200}},
        {"at 150 %", [&] { rescale(150, 450, 300); }, {360, 225}, {450, 300}},
        // The old, larger minimum does not hold the window.
        {"back at 100 %, below the old minimum", [&] { rescale(100, 250, 160); }, {240, 150}, {250, 160}},
        {"a new minsize", [&] { host.SetHostAttribute(L"minsize", L"100,80"); }, {100, 80}, {}},
    };
    for (const auto& c : kSteps) {
        SCOPED_TRACE(c.step);
        c.change();
        EXPECT_TRUE(PumpUntil([&] { return MinSizeHint(display, xid) == c.minimum; }))
            << MinSizeHint(display, xid).cx << " x " << MinSizeHint(display, xid).cy;
        if (c.size == CSize()) continue;
        EXPECT_TRUE(PumpUntil([&] { return ServerRect(presenter->GetGtkWindow()).Size() == c.size; }))
            << ServerRect(presenter->GetGtkWindow()).Width() << " x " << ServerRect(presenter->GetGtkWindow()).Height();
    }

    // The program's main window keeps the size its home cards need.
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    SHostWnd mainWnd(L"LAYOUT:xml_mainwnd");
    SGtkPresenter* mainPresenter = Show(mainWnd, 0, 0);
    ASSERT_NE(mainPresenter, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return MinSizeHint(display, XidOf(*mainPresenter)) == CSize(1204, 688); }));

    // A resizable host without one asks for nothing.
    kit.WriteRes("layout", "free.xml", "<SOUI width='200' height='100' resizable='1'><root/></SOUI>");
    SHostWnd plain(L"LAYOUT:free");
    SGtkPresenter* plainPresenter = Show(plain, 300, 20);
    ASSERT_NE(plainPresenter, nullptr);
    gdk_display_sync(gdk_display_get_default());
    const CSize none = MinSizeHint(display, XidOf(*plainPresenter));
    EXPECT_LE(none.cx, 1);
    EXPECT_LE(none.cy, 1);
}

TEST_F(GtkHostTest, AHostWithoutASizingFrameGivesTheWindowManagerItsSizeAsBothLimits) {
    kit.WriteRes("layout", "fixed.xml", "<SOUI width='300' height='200' minsize='240,150'><root/></SOUI>");
    kit.WriteRes("layout", "sizable.xml", "<SOUI width='300' height='200' minsize='240,150' resizable='1'><root/></SOUI>");
    // A mask over a window that nearly fills the screen, the settings dialog over it.
    SHostWnd fixed(L"LAYOUT:fixed");
    SGtkPresenter* presenter = Show(fixed, 20, 20);
    ASSERT_NE(presenter, nullptr);
    const ::Window xid = XidOf(*presenter);
    const auto limitsAre = [&](const CSize& size) {
        return MinSizeHint(display, xid) == size && MaxSizeHint(display, xid) == size;
    };
    EXPECT_TRUE(PumpUntil([&] { return limitsAre(CSize(300, 200)); }));
    // The host's own resizes go through, the limits with them.
    const CSize sizes[] = {{360, 240}, {120, 90}};
    for (const CSize& size : sizes) {
        SCOPED_TRACE(size.cx);
        fixed.SetWindowPos(nullptr, 20, 20, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(PumpUntil([&] { return limitsAre(size); }));
        EXPECT_TRUE(PumpUntil([&] { return ServerRect(presenter->GetGtkWindow()).Size() == size; }))
            << ServerRect(presenter->GetGtkWindow()).Width() << " x " << ServerRect(presenter->GetGtkWindow()).Height();
    }

    // A resizable one keeps its minimum alone.
    SHostWnd sizable(L"LAYOUT:sizable");
    SGtkPresenter* sizablePresenter = Show(sizable, 400, 20);
    ASSERT_NE(sizablePresenter, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return MinSizeHint(display, XidOf(*sizablePresenter)) == CSize(240, 150); }));
    EXPECT_EQ(MaxSizeHint(display, XidOf(*sizablePresenter)), CSize());
}

TEST_F(GtkHostTest, WithoutACompositorATranslucentOwnedHostShowsItsOwnersPictureDimmedAsItChanges) {
    // A page in four colours on a green backdrop, a mask (half-alpha black over the body, a
    // clear margin of 7 px past the page) over it, and a dialog over the mask.
    struct Spot {
        const char* pos;  // the quarter of the page in that colour
        CPoint at;        // in the page's client area
        unsigned long colour;
    };
    const Spot kSpots[] = {{"0,0,60,40", {10, 10}, 0xC08040},
                           {"60,0,-0,40", {100, 10}, 0x40C0A0},
                           {"0,40,60,-0", {10, 70}, 0xE0E0E0},
                           {"60,40,-0,-0", {100, 70}, 0x6080F0}};
    constexpr unsigned long kBackdrop = 0x30A050;
    std::string pageXml = "<SOUI width='120' height='80'><root>";
    for (const Spot& s : kSpots) {
        char quarter[96];
        std::snprintf(quarter, sizeof quarter, "<window name='q%d' pos='%s' colorBkgnd='#%06lX'/>",
                      static_cast<int>(&s - kSpots), s.pos, s.colour);
        pageXml += quarter;
    }
    kit.WriteRes("layout", "page.xml", pageXml + "</root></SOUI>");
    kit.WriteRes("layout", "backdrop.xml", "<SOUI width='200' height='160'><root colorBkgnd='#30A050'/></SOUI>");
    kit.WriteRes("layout", "dim.xml",
                 "<SOUI translucent='1' width='134' height='94'><root padding='7,7,7,7'>"
                 "<window size='-2,-2' colorBkgnd='#00000080'/></root></SOUI>");
    SHostWnd backdrop(L"LAYOUT:backdrop");
    SGtkPresenter* backdropPresenter = Show(backdrop, 0, 0);
    ASSERT_NE(backdropPresenter, nullptr);
    SHostWnd page(L"LAYOUT:page");
    SGtkPresenter* pagePresenter = Show(page, 40, 40);
    ASSERT_NE(pagePresenter, nullptr);
    GtkWindow* pageWindow = pagePresenter->GetGtkWindow();
    if (gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(pageWindow)))) {
        GTEST_SKIP() << "a compositor blends the mask";
    }
    for (const Spot& s : kSpots) {
        EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(pageWindow, s.at) == s.colour; })) << std::hex << s.colour;
    }
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(backdropPresenter->GetGtkWindow(), CPoint(35, 35)) == kBackdrop; }));

    SHostWnd dim(L"LAYOUT:dim");
    SGtkPresenter* dimPresenter = ShowOwned(dim, page, 33, 33);
    ASSERT_NE(dimPresenter, nullptr);
    GtkWindow* dimWindow = dimPresenter->GetGtkWindow();
    // Each channel at half its value, give or take rounding.
    const auto dimmed = [](unsigned long shown, unsigned long page) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const long want = static_cast<long>((page >> shift) & 0xFF) / 2;
            const long got = static_cast<long>((shown >> shift) & 0xFF);
            if (got < want - 2 || got > want + 2) return false;
        }
        return true;
    };
    for (const Spot& s : kSpots) {
        const CPoint at(s.at.x + 7, s.at.y + 7);
        EXPECT_TRUE(PumpUntil([&] { return dimmed(ScreenPixel(dimWindow, at), s.colour); }))
            << std::hex << "page " << s.colour << " shown " << ScreenPixel(dimWindow, at);
    }
    // The clear margin past the page shows the backdrop beside it, not black.
    const CPoint kMargin[] = {{1, 1}, {67, 3}, {130, 47}, {3, 60}, {132, 92}, {67, 88}};
    for (const CPoint& at : kMargin) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(dimWindow, at) == kBackdrop; }))
            << std::hex << "shown " << ScreenPixel(dimWindow, at);
    }

    // A clear translucent dialog over the mask's upper left quarter; the page goes on changing
    // under both (a page's progress while its question is open), and both show it.
    kit.WriteRes("layout", "over.xml",
                 "<SOUI translucent='1' width='50' height='30'><root colorBkgnd='#FFFFFF00'/></SOUI>");
    SHostWnd over(L"LAYOUT:over");
    ASSERT_NE(ShowOwned(over, dim, 40, 40), nullptr);
    constexpr unsigned long kChanged[] = {0x20E020, 0xF0F040, 0x2040A0, 0xA02020};
    for (size_t i = 0; i < std::size(kSpots); ++i) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06lX", kChanged[i]);
        SWindow* quarter = page.FindChildByName(SStringW((L"q" + std::to_wstring(i)).c_str()));
        ASSERT_NE(quarter, nullptr) << i;
        quarter->SetAttribute(L"colorBkgnd", SStringW(std::wstring(colour, colour + 7).c_str()));
        quarter->Invalidate();
    }
    for (size_t i = 0; i < std::size(kSpots); ++i) {
        const CPoint at(kSpots[i].at.x + 7, kSpots[i].at.y + 7);
        EXPECT_TRUE(PumpUntil([&] { return dimmed(ScreenPixel(dimWindow, at), kChanged[i]); }))
            << std::hex << "page " << kChanged[i] << " shown " << ScreenPixel(dimWindow, at);
    }

    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(dimWindow)), &x, &y);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x - 10, y - 10, 154, 114);
    ASSERT_NE(shot, nullptr);
    const std::string png = testing_support::TestOutputPath("TranslucentOwnedHostWithoutCompositor.png").string();
    EXPECT_TRUE(gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

namespace {

// The host's record of where its window stands on the screen.
CPoint RecordedPlace(const SHostWnd& host) {
    CRect rc;
    ::GetWindowRect(host.GetHwnd(), &rc);
    return rc.TopLeft();
}

}  // namespace

TEST_F(GtkHostTest, TheHostKnowsWhereItStandsWhenAFrameAroundItMovesWithoutAWord) {
    // A reparenting window manager, played by this test: it puts the window into a frame at 0,0
    // and configures it there (the window's own report then says 0,0), and moves the frame later
    // without telling the window, as openbox may at map time.
    SHostWnd host(L"LAYOUT:main");
    SGtkPresenter* presenter = Show(host, 40, 30);
    ASSERT_NE(presenter, nullptr);
    const Window client = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())));
    const Window root = DefaultRootWindow(display);
    const Window frame = XCreateSimpleWindow(display, root, 0, 0, 200, 120, 0, 0, 0);
    XMapWindow(display, frame);
    XReparentWindow(display, client, frame, 0, 0);
    XMoveResizeWindow(display, client, 0, 0, 200, 120);
    XSync(display, False);
    PumpUntil([&] { return RecordedPlace(host) == CPoint(0, 0); }, 1);

    const struct {
        int x, y;
    } kMoves[] = {{310, 170}, {25, 400}, {0, 0}, {600, 8}};
    for (const auto& m : kMoves) {
        SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
        XMoveWindow(display, frame, m.x, m.y);
        XSync(display, False);
        EXPECT_TRUE(PumpUntil([&] { return RecordedPlace(host) == CPoint(m.x, m.y); }))
            << "the host believes it stands at " << RecordedPlace(host).x << "," << RecordedPlace(host).y;
    }

    // Out of the frame again before it goes (its children would go with it).
    XReparentWindow(display, client, root, 0, 0);
    XDestroyWindow(display, frame);
    XSync(display, False);
}

TEST_F(GtkHostTest, AWindowThatNeverActivatesAsksTheWindowManagerForNoFocus) {
    // A modal dialog's mask: shown without activation and never to be the active window.
    SHostWnd owner(L"LAYOUT:main"), mask(L"LAYOUT:main"), dialog(L"LAYOUT:main");
    ASSERT_NE(Show(owner, 20, 20), nullptr);
    ASSERT_NE(mask.Create(owner, WS_POPUP, WS_EX_NOACTIVATE, 20, 20, 0, 0), nullptr);
    mask.ShowWindow(SW_SHOWNOACTIVATE);
    ASSERT_NE(dialog.Create(mask, WS_POPUP, 0, 60, 60, 0, 0), nullptr);
    dialog.ShowWindow(SW_SHOWNORMAL);
    const auto presenterOf = [](const SHostWnd& host) { return dynamic_cast<SGtkPresenter*>(host.GetPresenter()); };
    ASSERT_TRUE(PumpUntil([&] { return presenterOf(mask)->IsMapped() && presenterOf(dialog)->IsMapped(); }));
    // What the window manager reads: the input hint of WM_HINTS (False: never give it the focus).
    const auto takesFocus = [&](const SHostWnd& host) {
        const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(presenterOf(host)->GetGtkWindow())));
        XWMHints* hints = XGetWMHints(display, xid);
        const bool input = hints == nullptr || (hints->flags & InputHint) == 0 || hints->input != False;
        if (hints != nullptr) XFree(hints);
        return input;
    };
    gdk_display_sync(gdk_display_get_default());
    EXPECT_FALSE(takesFocus(mask));
    EXPECT_TRUE(takesFocus(dialog));
    EXPECT_TRUE(takesFocus(owner));
}
