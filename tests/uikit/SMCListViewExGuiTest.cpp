#include "SMCListViewEx.h"
#include "TestOutput.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "McRowsAdapter.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "Screen.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CPoint;
using SOUI::SHostWnd;
using SOUI::SMCListViewEx;
using testing_support::PumpUntil;

namespace {

const char kLayout[] =
    "<SOUI name='lvhost' width='520' height='400' title='list'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<mclistviewex name='lv' pos='10,10' size='500,380' headerHeight='28' sbWidth='12' scrollSpeed='60'>"
    "<ctrlheader name='hdr'><items><item width='260'>名称</item><item width='160'>编号</item></items></ctrlheader>"
    "<template itemHeight='30'>"
    "<text name='colA' colorText='#333333' padding='8,0,0,0'/><text name='colB' colorText='#666666'/>"
    "</template></mclistviewex></root></SOUI>";

class SMCListViewExGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        m_kit.AddXml("layout", "lvhost", kLayout);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_NE(m_host.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
        m_host.ShowWindow(SW_SHOW);
        m_presenter = dynamic_cast<SOUI::SGtkPresenter*>(m_host.GetPresenter());
        ASSERT_NE(m_presenter, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_host); }));
        m_list = m_host.FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(m_list, nullptr);
        m_adapter = new uikit_testing::McRowsAdapter(300);
        ASSERT_TRUE(m_list->SetAdapter(m_adapter));
    }
    void TearDown() override {
        if (m_host.IsWindow()) m_host.DestroyWindow();
        if (m_adapter != nullptr) m_adapter->Release();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }

    // The pointer to a client point of the host.
    void MoveTo(const CPoint& client) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_presenter->GetGtkWindow())), &x, &y);
        XTestFakeMotionEvent(m_display, -1, x + client.x, y + client.y, CurrentTime);
        XFlush(m_display);
    }
    // A real press and release of `button` (1 left, 5 wheel down) where the pointer is.
    void Button(unsigned button) {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }

    uikit_testing::KitTestApp m_kit;
    Display* m_display = nullptr;
    SHostWnd m_host{L"LAYOUT:lvhost"};
    SOUI::SGtkPresenter* m_presenter = nullptr;
    SMCListViewEx* m_list = nullptr;
    uikit_testing::McRowsAdapter* m_adapter = nullptr;
};

}  // namespace

TEST_F(SMCListViewExGuiTest, TheRealWheelScrollsTheRowsAndARealClickSelectsOne) {
    EXPECT_TRUE(m_list->HasScrollBar(TRUE));
    MoveTo(CPoint(200, 200));
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetItemPanel(5) != nullptr && m_list->GetItemPanel(5)->IsVisible(); }));
    for (int notch = 0; notch < 3; ++notch) Button(5);
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetScrollPos(TRUE) >= 180; }));
    EXPECT_GE(m_list->GetFirstVisibleItem(), 6);

    const int row = m_list->GetFirstVisibleItem() + 3;
    MoveTo(m_list->GetRowRect(row).CenterPoint());
    Button(1);
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetSel() == row; }));
    EXPECT_EQ(m_adapter->GetSelection(), SOUI::SelectionList{row});
    EXPECT_TRUE(m_list->GetItemPanel(row)->IsChecked());
    m_host.RenderBackBuffer();
    const std::filesystem::path png = testing_support::TestOutputPath("SMCListViewExGuiTest.png");
    std::string error;
    EXPECT_TRUE(m_host.SaveToPng(SOUI::SStringW(png.wstring()), &error)) << error;
}
