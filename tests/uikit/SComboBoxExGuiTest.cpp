#include "SComboBoxEx.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SEventSlot.h"
#include "SGtkPresenter.h"
#include "Screen.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using SOUI::CPoint;
using SOUI::SHostWnd;
using testing_support::PumpUntil;

namespace {

const char kMainLayout[] =
    "<SOUI name='main' width='400' height='300' title='main'>"
    "<root colorBkgnd='#F5F7FA'>"
    "<comboboxEx name='cb' pos='20,20' size='160,30' colorBkgnd='#FFFFFF' curSel='0'>"
    "<listStyle itemHeight='30' colorItemBkgnd='#FFFFFF' colorItemSelBkgnd='#D0E0FF'/>"
    "<items><item text='first'/><item text='second'/><item text='third'/></items>"
    "</comboboxEx></root></SOUI>";

class SComboBoxExGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        m_kit.AddXml("layout", "main", kMainLayout);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_NE(m_main.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
        m_main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return IsShown(m_main); }));
        m_combo = m_main.FindChildByName2<SOUI::SComboBoxEx>(L"cb");
        ASSERT_NE(m_combo, nullptr);
    }
    void TearDown() override {
        if (m_main.IsWindow()) m_main.DestroyWindow();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    // A real press and release at a client point of `host`.
    void ClickAt(SHostWnd& host, const CPoint& client) {
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
        ASSERT_NE(presenter, nullptr);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())), &x, &y);
        XTestFakeMotionEvent(m_display, -1, x + client.x, y + client.y, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }
    // Mapped at the size the host has.
    static bool IsShown(const SHostWnd& host) {
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
        if (presenter == nullptr || !presenter->IsMapped()) return false;
        RECT rc{};
        host.GetWindowRect(&rc);
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(presenter->GetGtkWindow()));
        return content != nullptr && gtk_widget_get_allocated_width(content) == rc.right - rc.left &&
               gtk_widget_get_allocated_height(content) == rc.bottom - rc.top;
    }

    uikit_testing::KitTestApp m_kit;
    Display* m_display = nullptr;
    SHostWnd m_main{L"LAYOUT:main"};
    SOUI::SComboBoxEx* m_combo = nullptr;
};

}  // namespace

TEST_F(SComboBoxExGuiTest, ARealClickOpensThePopupBelowTheBoxAndAPickInItClosesIt) {
    int changes = 0;
    m_combo->SubscribeEvent(SOUI::EVT_CB_SELCHANGING, SOUI::FunctorSlot([&changes](SOUI::EventArgs*) {
                                ++changes;
                                return true;
                            }));
    ClickAt(m_main, m_combo->GetWindowRect().CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return m_combo->IsDropped() && IsShown(*m_combo->GetDropDownWnd()); }));
    SOUI::SDropDownWnd* drop = m_combo->GetDropDownWnd();
    RECT main{}, popup{};
    m_main.GetWindowRect(&main);
    drop->GetWindowRect(&popup);
    EXPECT_EQ(popup.left, main.left + 20);
    EXPECT_EQ(popup.top, main.top + 50);
    EXPECT_EQ(popup.bottom - popup.top, 90);
    ClickAt(*drop, CPoint(40, 2 * 30 + 15));
    ASSERT_TRUE(PumpUntil([&] { return !m_combo->IsDropped(); }));
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(changes, 1);
}
