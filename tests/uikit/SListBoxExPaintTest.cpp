#include "SListBoxEx.h"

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

// Three 10 x 10 frames, one colour each.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x30 + i * 0x50), 0xC0, 0x20, 0xFF); }
constexpr COLORREF kListBoxExPaintBkgnd = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
constexpr COLORREF kBkgnd2 = RGBA(0xEE, 0xEE, 0xEE, 0xFF);
constexpr COLORREF kSel = RGBA(0x00, 0x00, 0xFF, 0xFF);

// Rows of 30 pixels in a 120 x 90 list at (0, 0): "ab" (icon 1), "cd" (icon 2), "ef" (no icon).
class ListBoxExPaintTest : public ::testing::Test {
protected:
    ListBoxExPaintTest() {
        RegisterWidgetFactories(kit.app());
        kit.WriteRes("uidef", "lb.xml",
                     "<uidef><skin><imglist name='three' src='img:three' states='3'/></skin></uidef>");
        kit.WriteRes("img", "three.png", PaintPng(30, 10, [](SRenderTarget& rt) {
                         for (int i = 0; i < 3; ++i) rt.FillRect(CRect(i * 10, 0, i * 10 + 10, 10), Frame(i));
                     }));
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:lb"));
    }
    // The list with `attrs`, its second item selected, rendered.
    cairo_surface_t* Render(const std::string& attrs) {
        kit.WriteRes("layout", "lb.xml",
                     "<SOUI width='120' height='90'><root colorBkgnd='#FFFFFF'>"
                     "<listboxEx name='lb' pos='0,0' size='120,90' itemHeight='30' colorItemBkgnd='#FFFFFF' "
                     "colorItemBkgnd2='#EEEEEE' colorItemSelBkgnd='#0000FF' colorText='#000000' " +
                         attrs + "/></root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:lb");
        EXPECT_NE(host->Create(), nullptr);
        list = host->FindChildByName2<SListBoxEx>(L"lb");
        list->AddString(L"ab", 1);
        list->AddString(L"cd", 2);
        list->AddString(L"ef", -1);
        list->SetCurSel(1);
        return host->RenderBackBuffer();
    }
    // The black text pixels within item `i`'s row.
    CRect TextInk(cairo_surface_t* s, int i) {
        return InkBounds(s, CRect(0, i * 30, 120, i * 30 + 30), [](uint32_t p) { return p == 0xFF000000u; });
    }

    testing_support::KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SListBoxEx* list = nullptr;
};

}  // namespace

TEST_F(ListBoxExPaintTest, RowsTakeTheirBackgroundsAndTheIconColumn) {
    cairo_surface_t* s = Render("iconSkin='three' icon-x='4' text-x='3'");
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 2), ToPixel(kListBoxExPaintBkgnd));
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 32), ToPixel(kSel));  // the selection
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 62), ToPixel(kListBoxExPaintBkgnd));
    EXPECT_EQ(SBitmap::GetPixel(s, 8, 15), ToPixel(Frame(1)));  // icon 1 at x 4, centred: 10..20
    EXPECT_EQ(SBitmap::GetPixel(s, 8, 9), ToPixel(kListBoxExPaintBkgnd));
    EXPECT_EQ(SBitmap::GetPixel(s, 8, 45), ToPixel(Frame(2)));
    const CRect ink0 = TextInk(s, 0);
    EXPECT_GE(ink0.left, 10 + 3);  // after the icon's width and text-x (icon-x not counted)
    EXPECT_LT(ink0.left, 10 + 3 + 4);
    EXPECT_EQ(TextInk(s, 2).left, ink0.left - 10);  // without an icon no image width
}

TEST_F(ListBoxExPaintTest, OddRowsUseTheSecondBackgroundWhenUnselected) {
    cairo_surface_t* s = Render("");
    list->SetCurSel(0);
    s = host->RenderBackBuffer();
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 2), ToPixel(kSel));
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 32), ToPixel(kBkgnd2));
    EXPECT_EQ(SBitmap::GetPixel(s, 100, 62), ToPixel(kListBoxExPaintBkgnd));
}

TEST_F(ListBoxExPaintTest, TextYPlacesTheTextInsteadOfCentringIt) {
    const int centred = TextInk(Render(""), 0).top;
    const int at0 = TextInk(Render("text-y='0'"), 0).top;
    const int at4 = TextInk(Render("text-y='4'"), 0).top;
    EXPECT_GT(centred, at0);
    EXPECT_EQ(at4, at0 + 4);
}

TEST_F(ListBoxExPaintTest, MarksDrawInTheItemsStateAndPaddingInsetsTheItem) {
    // The item skin gives the states; without it every mark is drawn in state 0.
    cairo_surface_t* s = Render("imageType='check' checkSkin='three' itemSkin='three' itemPadding='2,0,0,0'");
    EXPECT_EQ(SBitmap::GetPixel(s, 5, 15), ToPixel(Frame(0)));  // unselected: state 0, from x 2
    EXPECT_EQ(SBitmap::GetPixel(s, 5, 45), ToPixel(Frame(2)));  // selected: state 2
    EXPECT_EQ(SBitmap::GetPixel(s, 1, 45), ToPixel(kListBoxExPaintBkgnd));    // the padding is not the item's
    EXPECT_LT(TextInk(s, 2).left, TextInk(s, 0).left);          // no icon index: no mark column
    s = Render("imageType='check' checkSkin='three'");
    EXPECT_EQ(SBitmap::GetPixel(s, 3, 45), ToPixel(Frame(0)));
}
