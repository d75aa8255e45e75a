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

// Last: it brings Xlib's macros.
#include "RealInput.h"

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
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_main); }));
        m_combo = m_main.FindChildByName2<SOUI::SComboBoxEx>(L"cb");
        ASSERT_NE(m_combo, nullptr);
    }
    void TearDown() override {
        if (m_main.IsWindow()) m_main.DestroyWindow();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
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
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, m_main, m_combo->GetWindowRect().CenterPoint()));
    ASSERT_TRUE(PumpUntil([&] { return m_combo->IsDropped() && uikit_testing::IsLaidOut(*m_combo->GetDropDownWnd()); }));
    SOUI::SDropDownWnd* drop = m_combo->GetDropDownWnd();
    RECT main{}, popup{};
    m_main.GetWindowRect(&main);
    drop->GetWindowRect(&popup);
    EXPECT_EQ(popup.left, main.left + 20);
    EXPECT_EQ(popup.top, main.top + 50);
    EXPECT_EQ(popup.bottom - popup.top, 90);
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, *drop, CPoint(40, 2 * 30 + 15)));
    ASSERT_TRUE(PumpUntil([&] { return !m_combo->IsDropped(); }));
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(changes, 1);
}
