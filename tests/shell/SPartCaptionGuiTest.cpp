/*
 * Checks the caption on a display: where its menu opens at two scales, and what a logged-in user
 * sees. The menu runs its own loop while it is open, so a timer set before the click looks for it
 * from inside that loop, notes its place and dismisses it; the test compares the numbers
 * afterwards.
 */
#include "SPartCaption.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "CaptionFixture.h"
#include "SDisplaySetup.h"
#include "Screen.h"
#include "TestOutput.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "RealInput.h"

namespace {

// The shown toplevel other than `host` taller than `minHeight`: the menu.
GtkWidget* ShownMenu(GtkWindow* host, int minHeight) {
    // GTK's list also holds toplevels that are not on the display, so only mapped ones count. The
    // height limit leaves out small popups; if several windows match, the last one wins.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it != nullptr; it = it->next) {
        auto* widget = static_cast<GtkWidget*>(it->data);
        if (widget == GTK_WIDGET(host)) continue;
        if (gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_height(widget) > minHeight) found = widget;
    }
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(windows);
    return found;
}

// The caption on the display: real text, real clicks.
class SPartCaptionGuiTest : public shell_testing::CaptionFixture {
protected:
    void SetUp() override {
        CaptionFixture::SetUp();
        // Leaves m_display null when the test is skipped; TearDown runs anyway and checks for
        // that.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_app)) GTEST_SKIP() << "no display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        // The windows go before the connection is closed and the screen is reset.
        CaptionFixture::TearDown();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    Display* m_display = nullptr;
};

// Carries the result out of the timer callback, which is a plain function pointer and cannot
// capture. `menu` serves as the "was seen" mark: after the menu is dismissed it is compared with
// null and not used as a widget.
struct MenuProbe {
    GtkWindow* hostWindow;
    HWND host;
    GtkWidget* menu = nullptr;
    int x = -1, y = -1;
};

TEST_F(SPartCaptionGuiTest, MenuButtonOpensTheMenuTenScaledPixelsBelowIt) {
    const struct {
        WORD scale;
        int gap;
    } kCases[] = {{100, 10}, {150, 15}};
    // The gap grows with the scale: 10 * 150 / 100 = 15.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scale);
        RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n");
        Host().ApplyScale(c.scale, nullptr);
        Host().ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(Host()); }));
        if (c.scale == 100) {
            std::string error;
            EXPECT_TRUE(Host().SaveToPng(testing_support::TestOutputPath("SPartCaptionGui.png").wstring(), &error))
                << error;
        }

        SOUI::SWindow* menuButton = Host().FindChildByName(L"btn_menu");
        ASSERT_EQ(menuButton->GetScale(), c.scale);
        const SOUI::CRect button = menuButton->GetWindowRect();
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(Host().GetPresenter());
        ASSERT_NE(presenter, nullptr);
        int originX = 0, originY = 0;
        // The window's origin is in screen coordinates and the button's rectangle is relative to
        // the window; their sum is where the menu is expected.
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())), &originX, &originY);

        // Runs inside the menu's own loop: notes where the menu is, then dismisses it.
        MenuProbe probe{presenter->GetGtkWindow(), Host().GetHwnd()};
        const guint source = g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<MenuProbe*>(data);
                GtkWidget* menu = ShownMenu(p->hostWindow, 100);
                // The menu may not be open yet, so the timer keeps running and looks again after
                // another 50 ms.
                if (menu == nullptr || gtk_widget_get_window(menu) == nullptr) return G_SOURCE_CONTINUE;
                p->menu = menu;
                gdk_window_get_origin(gtk_widget_get_window(menu), &p->x, &p->y);
                // The key goes to the host window and not to the menu, and is posted so that the
                // callback returns before it is handled.
                PostMessageW(p->host, WM_KEYDOWN, VK_ESCAPE, 1);
                return G_SOURCE_REMOVE;
            },
            &probe);
        ASSERT_TRUE(uikit_testing::ClickAt(m_display, Host(), button.CenterPoint()));
        // Waits for both halves: the menu was seen, and it is gone again, so the next scale starts
        // without an open menu.
        const bool seen = testing_support::PumpUntil(
            [&] { return probe.menu != nullptr && ShownMenu(presenter->GetGtkWindow(), 100) == nullptr; }, 10);
        // After a hit the timer has removed itself, and removing it twice would be an error.
        // Without a hit it must be removed, because it would go on writing to `probe` after that
        // has left the stack.
        if (probe.menu == nullptr) g_source_remove(source);
        ASSERT_TRUE(seen);
        EXPECT_EQ(probe.x, originX + button.left);
        EXPECT_EQ(probe.y, originY + button.bottom + c.gap);
    }
}

TEST_F(SPartCaptionGuiTest, LoggedInUserShowsAvatarAndName) {
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n[USER]\r\nLoggedIn=1\r\nDisplayName=小明的账号\r\n");
    Host().ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(Host()); }));
    // The picture appears only for a logged-in user; SPartCaptionTest checks that it is hidden
    // otherwise.
    EXPECT_TRUE(Host().FindChildByName(L"img_head")->IsVisible());
    std::string error;
    EXPECT_TRUE(Host().SaveToPng(testing_support::TestOutputPath("SPartCaptionGuiLoggedIn.png").wstring(), &error))
        << error;
}

}  // namespace
