#include "SMCListViewEx.h"

#include <gtest/gtest.h>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "McRowsAdapter.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::InkBounds;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// The row skin's three frames: normal, hover, selected.
constexpr COLORREF kRowNormal = RGBA(0xFA, 0xFB, 0xFC, 0xFF);
constexpr COLORREF kRowHover = RGBA(0xE8, 0xF2, 0xFF, 0xFF);
constexpr COLORREF kRowSelected = RGBA(0xC8, 0xE0, 0xFF, 0xFF);
constexpr COLORREF kDivider = RGBA(0x90, 0x90, 0x90, 0xFF);

const char kMCListViewExPaintUiDef[] =
    "<uidef><skin><imglist name='rowbk' src='img:rowbk' states='3'/>"
    "<imglist name='div' src='img:div'/></skin></uidef>";

// A 260 x 150 list with 10-pixel bars, a 20-pixel header of a 100- and an 80-pixel column
// (a divider skin at the second one's left edge) and rows of 20 pixels: the columns end at
// x = 180, the client area (and the bar) at x = 250. Column A holds right-aligned red numbers,
// column B left-aligned blue ones; the header's labels are green.
const char kMCListViewExPaintLayout[] =
    "<SOUI name='lvpaint' width='300' height='200'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<mclistviewex name='lv' pos='0,0' size='260,150' sbWidth='10' headerHeight='20'>"
    "<ctrlheader name='hdr' dividerSkin='div' colorText='#00A000'>"
    "<items><item width='100'>8888</item><item width='80'>8888</item></items></ctrlheader>"
    "<template itemHeight='20' skin='rowbk'>"
    "<text name='colA' align='right' colorText='#FF0000'/><text name='colB' colorText='#0000FF'/>"
    "</template></mclistviewex></root></SOUI>";

bool IsRed(uint32_t px) { return (px & 0xFFFFFF) == 0xFF0000; }
bool IsBlue(uint32_t px) { return (px & 0xFFFFFF) == 0x0000FF; }
bool IsGreen(uint32_t px) { return (px & 0xFFFFFF) == 0x00A000; }

class MCListViewExPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWidgetFactories(kit.app());
        kit.WriteRes("uidef", "lvpaint.xml", kMCListViewExPaintUiDef);
        kit.WriteRes("img", "rowbk.png", PaintPng(3, 1, [](SRenderTarget& rt) {
                         rt.FillRect(CRect(0, 0, 1, 1), kRowNormal);
                         rt.FillRect(CRect(1, 0, 2, 1), kRowHover);
                         rt.FillRect(CRect(2, 0, 3, 1), kRowSelected);
                     }));
        kit.WriteRes("img", "div.png", PaintPng(1, 1, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 1, 1), kDivider); }));
        kit.WriteRes("layout", "lvpaint.xml", kMCListViewExPaintLayout);
        ASSERT_TRUE(kit.app().InitUiDef(L"uidef:lvpaint"));
        ASSERT_NE(host.Create(), nullptr);
        lv = host.FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(lv, nullptr);
        adapter = new uikit_testing::McRowsAdapter(100);
        adapter->rows[1] = 8888;
        ASSERT_TRUE(lv->SetAdapter(adapter));
    }
    void TearDown() override {
        if (host.IsWindow()) host.DestroyWindow();
        if (adapter != nullptr) adapter->Release();
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    testing_support::KitTestApp kit;
    SHostWnd host{L"LAYOUT:lvpaint"};
    SMCListViewEx* lv = nullptr;
    uikit_testing::McRowsAdapter* adapter = nullptr;
};

}  // namespace

TEST_F(MCListViewExPaintTest, SelectedAndHoveredRowsShowTheTemplateSkinUpToTheScrollBar) {
    ASSERT_TRUE(lv->HasScrollBar(TRUE));
    testing_support::KitTestApp::Click(host, 40, 30);  // row 0
    testing_support::KitTestApp::PostMouse(host, WM_MOUSEMOVE, 40, 70);  // row 2
    ASSERT_EQ(lv->GetSel(), 0);
    EXPECT_EQ(lv->GetRowRect(0), CRect(0, 20, 250, 40));
    EXPECT_EQ(lv->GetItemPanel(2)->GetWindowRect().Width(), 250);

    const struct {
        int row;
        COLORREF want;
    } kRows[] = {{0, kRowSelected}, {1, kRowNormal}, {2, kRowHover}, {3, kRowNormal}};
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.row);
        const int y = 20 + 20 * r.row + 2;
        // Inside the first column, past the columns' end and the last pixel before the bar.
        for (int x : {1, 185, 249}) EXPECT_EQ(Px(x, y), ToPixel(r.want)) << x;
    }
    // The bar is not the row's.
    EXPECT_NE(Px(252, 22), ToPixel(kRowSelected));

    // The highlight follows the pointer and the selection.
    testing_support::KitTestApp::PostMouse(host, WM_MOUSEMOVE, 40, 90);  // row 3
    EXPECT_EQ(Px(249, 62), ToPixel(kRowNormal));
    EXPECT_EQ(Px(249, 82), ToPixel(kRowHover));
    lv->SetSel(-1, false);
    EXPECT_EQ(Px(249, 22), ToPixel(kRowNormal));
    // The skin has no disabled frame: a disabled row looks as it would enabled, not selected.
    lv->GetItemPanel(1)->EnableWindow(FALSE);
    EXPECT_EQ(Px(249, 42), ToPixel(kRowNormal));
}

TEST_F(MCListViewExPaintTest, HeaderLabelsAndCellsShareOneTextInset) {
    const int inset = SHeaderCtrl::kTextInset;
    cairo_surface_t* png = host.RenderBackBuffer();
    const CRect headerB(100, 0, 180, 20);
    const CRect label = InkBounds(png, headerB, IsGreen);
    const CRect cellB = InkBounds(png, CRect(100, 40, 180, 60), IsBlue);  // row 1, "8888"
    ASSERT_FALSE(label.IsRectEmpty());
    ASSERT_FALSE(cellB.IsRectEmpty());
    // Past the divider at x = 100, the label starts where the cells' text does.
    EXPECT_EQ(label.left, cellB.left);
    EXPECT_EQ(cellB.left, 100 + inset);
    EXPECT_EQ(InkBounds(png, CRect(0, 0, 100, 20), IsGreen).left, inset);

    // A right-aligned number ends an inset before its column's edge, the next column's text
    // starts an inset after it.
    const CRect cellA = InkBounds(png, CRect(0, 40, 180, 60), IsRed);
    ASSERT_FALSE(cellA.IsRectEmpty());
    EXPECT_LE(cellA.right, 100 - inset);
    EXPECT_GE(cellA.right, 100 - inset - 2);  // a glyph box may leave its last pixel blank
    EXPECT_GE(cellB.left - cellA.right, 2 * inset);
}
