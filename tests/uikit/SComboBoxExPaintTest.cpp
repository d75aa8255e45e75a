#include "SComboBoxEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::InkBounds;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// Four 10 x 10 frames, one colour each.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x20 + i * 0x40), 0xB0, 0x40, 0xFF); }

// A 160 x 30 combo at (0, 0) with a 10 x 10 drop button and icons from the same four frames.
class ComboBoxExPaintTest : public ::testing::Test {
protected:
    ComboBoxExPaintTest() {
        RegisterWidgetFactories(kit.app());
        kit.WriteRes("uidef", "cb.xml", "<uidef><skin><imglist name='four' src='img:four' states='4'/></skin></uidef>");
        kit.WriteRes("img", "four.png", PaintPng(40, 10, [](SRenderTarget& rt) {
                         for (int i = 0; i < 4; ++i) rt.FillRect(CRect(i * 10, 0, i * 10 + 10, 10), Frame(i));
                     }));
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:cb"));
    }
    void Open(const std::string& attrs) {
        kit.WriteRes("layout", "cb.xml",
                     "<SOUI width='200' height='60'><root colorBkgnd='#FFFFFF'>"
                     "<comboboxEx name='cb' pos='0,0' size='160,30' colorText='#000000' btnSkin='four' " +
                         attrs +
                         "><listStyle iconSkin='four'/><items><item text='abc' icon='2'/><item text='none' icon='-1'/>"
                         "</items></comboboxEx></root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:cb");
        ASSERT_NE(host->Create(nullptr, WS_POPUP, 0, 0, 0, 200, 60), nullptr);
        combo = host->FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(combo, nullptr);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }
    CRect TextInk() {
        return InkBounds(host->RenderBackBuffer(), CRect(0, 0, 150, 30), [](uint32_t p) { return p == 0xFF000000u; });
    }

    testing_support::KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SComboBoxEx* combo = nullptr;
};

}  // namespace

TEST_F(ComboBoxExPaintTest, TheBoxShowsTheSelectedItemsIconThenItsText) {
    Open("curSel='0' x-offset='4'");
    EXPECT_EQ(Px(5, 15), ToPixel(Frame(2)));  // icon 2 at the left, centred: 10..20
    EXPECT_EQ(Px(5, 5), 0xFFFFFFFFu);
    const CRect ink = TextInk();
    EXPECT_GE(ink.left, 10 + 4);
    EXPECT_LT(ink.left, 10 + 4 + 3);
    combo->SetCurSel(1);  // no icon index: no icon, the text keeps its place
    EXPECT_EQ(Px(5, 15), 0xFFFFFFFFu);
    EXPECT_EQ(TextInk().left, ink.left);
}

TEST_F(ComboBoxExPaintTest, TheDropButtonShowsItsState) {
    Open("");
    const CRect btn = combo->GetDropBtnRect();
    EXPECT_EQ(btn, CRect(150, 10, 160, 20));
    const CPoint mid = btn.CenterPoint();
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(0)));
    testing_support::KitTestApp::PostMouse(host->GetHwnd(), WM_MOUSEMOVE, mid.x, mid.y);
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(1)));
    combo->DropDown();
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(2)));
    combo->CloseUp();
    combo->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(3)));
}
