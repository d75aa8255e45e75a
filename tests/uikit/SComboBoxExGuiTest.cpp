/*
 * Opens combo popups on a real X display through GTK, using XTest presses, and checks their place,
 * height and highlight. The fixture shows a main window at (10, 10) and waits until GTK has laid
 * it out. Each test then clicks through the separate connection `m_display` and pumps messages
 * until the combo reports the new state, since a press takes effect only once the server has sent
 * it back.
 */
#include "SComboBoxEx.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "HostSnapshot.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SEventSlot.h"
#include "SGtkPresenter.h"
#include "Screen.h"
#include "TestOutput.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CPoint;
using SOUI::SHostWnd;
using testing_support::PumpUntil;

namespace {

// The box spans 20..180 across and 20..50 down in the client area; the expected popup position
// below is worked out from these numbers.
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
        // Without a display the test is skipped, not failed. The skip leaves SetUp at once, so
        // nothing after it has been created.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        m_kit.AddXml("layout", "main", kMainLayout);
        // A connection of its own for the injected input and apart from GTK's; TearDown closes it.
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_NE(m_main.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
        m_main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_main); }));
        m_combo = m_main.FindChildByName2<SOUI::SComboBoxEx>(L"cb");
        ASSERT_NE(m_combo, nullptr);
    }
    // Runs after a skipped or failed SetUp as well, so the window and the display connection are
    // checked before they are released.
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
    // ClickAt only sends the events to the X server. The combo sees them while PumpUntil runs, so
    // its state must not be checked before that.
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, m_main, m_combo->GetWindowRect().CenterPoint()));
    // Being dropped is not enough: the next click is aimed at the popup, which must be mapped and
    // at its full size by then.
    ASSERT_TRUE(PumpUntil([&] { return m_combo->IsDropped() && uikit_testing::IsLaidOut(*m_combo->GetDropDownWnd()); }));
    SOUI::SDropDownWnd* drop = m_combo->GetDropDownWnd();
    RECT main{}, popup{};
    m_main.GetWindowRect(&main);
    drop->GetWindowRect(&popup);
    EXPECT_EQ(popup.left, main.left + 20);
    // The box's bottom edge is at 20 + 30 = 50 in the client area, so the popup touches the box
    // without a gap.
    EXPECT_EQ(popup.top, main.top + 50);
    EXPECT_EQ(popup.bottom - popup.top, 90 + 2 * (1 + 4));  // the items in the kit's frame
    // The middle of the third item: past the border of 1 and the padding of 4, two rows of 30 and
    // half a row give y = 80, inside its row 65..95.
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, *drop, CPoint(40, 1 + 4 + 2 * 30 + 15)));
    ASSERT_TRUE(PumpUntil([&] { return !m_combo->IsDropped(); }));
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(changes, 1);
}

// Destroys the fixture's window first and works with a host of its own. TearDown asks IsWindow, so
// it copes with the main window being gone.
TEST_F(SComboBoxExGuiTest, AStockComboOpensAFramedPopupWithTheCurrentItemHighlighted) {
    // The combo as a page writes it: no button skin, no list colours.
    m_main.DestroyWindow();
    m_kit.AddXml("layout", "stock",
                 "<SOUI name='stock' width='360' height='220' title='stock'><root colorBkgnd='#FFFFFF'>"
                 "<text pos='20,24' font='size:13' colorText='#333333'>输出格式</text>"
                 "<comboboxEx name='cb' pos='100,18' size='180,30' colorBkgnd='#FFFFFF' colorBorder='#C3C9D1' "
                 "padding='10,0,0,0' font='size:13' colorText='#333333' curSel='1'>"
                 "<listStyle itemHeight='30' font='size:13' colorText='#333333' text-x='10'/>"
                 "<items><item text='JPG'/><item text='PNG'/><item text='BMP'/><item text='保持原格式'/></items>"
                 "</comboboxEx></root></SOUI>");
    SHostWnd stock{L"LAYOUT:stock"};
    ASSERT_NE(stock.Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
    stock.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(stock); }));
    auto* combo = stock.FindChildByName2<SOUI::SComboBoxEx>(L"cb");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, stock, combo->GetWindowRect().CenterPoint()));
    ASSERT_TRUE(PumpUntil([&] { return combo->IsDropped() && uikit_testing::IsLaidOut(*combo->GetDropDownWnd()); }));
    SOUI::SDropDownWnd* drop = combo->GetDropDownWnd();
    RECT popup{};
    drop->GetWindowRect(&popup);
    // Four rows of 30 and the frame's 5 above and below: 130.
    EXPECT_EQ(popup.bottom - popup.top, 4 * 30 + 2 * (1 + 4));
    cairo_surface_t* shown = drop->RenderBackBuffer();
    const SOUI::CRect item = combo->GetListBox()->GetItemRect(1);
    const COLORREF sel = SOUI::SListBox::kDefaultSelBkgnd;  // as 0xAARRGGBB below
    // A COLORREF holds red in its lowest byte and the surface's pixel holds blue there, so red and
    // blue change places and full alpha is added: 0x00332211 would become 0xFF112233. The sampled
    // point lies two pixels inside the row's corner.
    EXPECT_EQ(SOUI::SBitmap::GetPixel(shown, item.left + 2, item.top + 2),
              0xFF000000u | (sel & 0xFF) << 16 | (sel & 0xFF00) | (sel >> 16 & 0xFF));
    const std::filesystem::path png = testing_support::TestOutputPath("SComboBoxExGuiTest_open.png");
    std::string error;
    // Both windows go into one picture, so this must come before CloseUp takes the popup away.
    EXPECT_TRUE(uikit_testing::SaveHostsPng({&stock, drop}, png, &error)) << error;
    // The popup is closed before its owner is destroyed. TearDown knows nothing of `stock`, so the
    // test has to clean up here.
    combo->CloseUp();
    stock.DestroyWindow();
}
