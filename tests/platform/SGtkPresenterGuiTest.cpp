#include "SGtkPresenter.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "SGtkInput.h"
#include "SHostWnd.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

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
    void TypeKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }

    KitTestApp kit;
    Display* display = nullptr;
};

TEST_F(GtkHostTest, ARealClickFiresTheCommandAndAResizeMovesTheLayout) {
    CommandHost host(L"LAYOUT:main");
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
