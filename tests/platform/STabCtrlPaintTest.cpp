#include "STabCtrl.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SButton.h"
#include "SHostWnd.h"
#include "SNamedColor.h"
#include "SRenderTarget.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// Eight 4 x 4 frames: normal, hover, pushdown, disabled, then the same four checked.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x10 + i * 0x20), 0x40, 0x80, 0xFF); }

const char kUiDef[] =
    "<uidef><skin>"
    "<imglist name='tab8' src='img:tab8' states='8'/>"
    "</skin></uidef>";

// Titles 20 px high, 50 px wide; pages below them.
const char kLayout[] =
    "<SOUI name='tabs' width='200' height='200'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<tabctrl name='plain' pos='10,10' size='160,80' tabHeight='20' tabWidth='50'>"
    "<page title='ab' colorBkgnd='#FF0000'/>"
    "<page title='cd' colorBkgnd='#00FF00'/>"
    "<page title='ef' colorBkgnd='#0000FF'/>"
    "</tabctrl>"
    "<tabctrl name='skinned' pos='10,100' size='160,80' tabHeight='20' tabWidth='50' skin='tab8' curSel='1'>"
    "<page title='' colorBkgnd='#FF0000'/>"
    "<page title='' colorBkgnd='#00FF00'/>"
    "</tabctrl>"
    "</root>"
    "</SOUI>";

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

std::string FramesPng() {
    return PaintPng(8 * 4, 4, [](SRenderTarget& rt) {
        for (int i = 0; i < 8; ++i) rt.FillRect(CRect(i * 4, 0, i * 4 + 4, 4), Frame(i));
    });
}

class TabCtrlPaintTest : public ::testing::Test {
protected:
    TabCtrlPaintTest() {
        kit.WriteRes("uidef", "tabs.xml", kUiDef);
        kit.WriteRes("img", "tab8.png", FramesPng());
        kit.WriteRes("layout", "tabs.xml", kLayout);
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:tabs"));
        EXPECT_NE(host.Create(), nullptr);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:tabs"};
};

}  // namespace

TEST_F(TabCtrlPaintTest, TitlesWithAccentUnderlineAndOnlyTheCurrentPage) {
    const uint32_t accent = ToPixel(SButton::kAccentColor);
    auto* tabs = host.FindChildByName2<STabCtrl>(L"plain");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetTabRect(1), CRect(60, 10, 110, 30));
    EXPECT_EQ(Px(12, 29), accent);  // underline under the current title
    EXPECT_EQ(Px(58, 28), accent);
    EXPECT_EQ(Px(70, 29), kWhite);
    EXPECT_EQ(Px(30, 19), accent);  // current title in the accent colour
    EXPECT_EQ(Px(50, 60), kRed);    // the page sits under the titles
    EXPECT_EQ(Px(50, 31), kRed);
    EXPECT_EQ(Px(120, 15), kWhite);  // past the last title

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 20);
    EXPECT_EQ(Px(62, 12), ToPixel(STabCtrl::kHoverColor));
    EXPECT_EQ(Px(12, 12), kWhite);

    KitTestApp::Click(host, 130, 20);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(Px(50, 60), kBlue);
    EXPECT_EQ(Px(112, 29), accent);
    EXPECT_EQ(Px(12, 29), kWhite);

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 190, 190);
    EXPECT_EQ(Px(62, 12), kWhite);  // hover cleared on leaving
}

TEST_F(TabCtrlPaintTest, SkinnedTitlesShowCheckedAndHoverFrames) {
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(0)));   // normal
    EXPECT_EQ(Px(80, 110), ToPixel(Frame(4)));   // checked
    EXPECT_EQ(Px(50, 150), kGreen);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 30, 110);
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(1)));   // hover
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 110);
    EXPECT_EQ(Px(80, 110), ToPixel(Frame(5)));   // checked and hover
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(0)));
}
