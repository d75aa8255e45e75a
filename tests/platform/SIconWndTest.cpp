/*
 * Checks icon windows in two ways: by the rectangles they report and by the pixels they leave in
 * the host's back buffer. The fixture paints one 8 x 6 picture, stores it together with a layout
 * that shows it in windows of different sizes, and creates the host from that layout. Tests then
 * change the source or the icon and render again, or go past the window and ask the app's icon
 * loader for bitmaps directly.
 */
#include "SIconWnd.h"

#include <gtest/gtest.h>

#include <memory>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SHostWnd.h"
#include "SResProviderPE.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

using paint_test::kRed;
using paint_test::kGreen;
using paint_test::kWhite;

const char kIconWndLayout[] =
    "<SOUI width='100' height='40'><root colorBkgnd='#FFFFFF'>"
    "<icon name='i' pos='10,10' size='20,20' src='img:ico'/>"
    "<icon name='small' pos='40,10' size='4,4' src='img:ico'/>"
    "<icon name='auto' pos='60,10' src='img:ico' padding='2'/>"
    "<icon name='none' pos='80,10' size='10,10'/>"
    "</root></SOUI>";

// 8 x 6, red with a green 2 x 2 corner at its left-top.
std::string IconPng() {
    return PaintPng(8, 6, [](SRenderTarget& rt) {
        // The order matters: the green corner is painted over the red, and the other way round it
        // would vanish.
        rt.FillRect(CRect(0, 0, 8, 6), kRed);
        rt.FillRect(CRect(0, 0, 2, 2), kGreen);
    });
}

class IconWndTest : public ::testing::Test {
protected:
    IconWndTest() {
        // Both resources must exist before Create, which is where the layout and the icon it names
        // are needed.
        kit.WriteRes("img", "ico.png", IconPng());
        kit.WriteRes("layout", "icons.xml", kIconWndLayout);
        EXPECT_NE(host.Create(), nullptr);
    }
    SIconWnd* Icon(const wchar_t* name) { return host.FindChildByName2<SIconWnd>(name); }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    // Declared before the host, so it is destroyed after it and the app outlives the windows.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:icons"};
};

}  // namespace

TEST_F(IconWndTest, TheIconIsCentredAtItsSizeAndShrunkToFit) {
    const struct {
        const wchar_t* name;
        CRect window;
        CRect icon;
    } kCases[] = {
        {L"i", CRect(10, 10, 30, 30), CRect(16, 17, 24, 23)},
        {L"small", CRect(40, 10, 44, 14), CRect(40, 10, 44, 13)},  // half size keeps 4:3
        {L"auto", CRect(60, 10, 72, 20), CRect(62, 12, 70, 18)},   // sized to the icon and padding
        {L"none", CRect(80, 10, 90, 20), CRect()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Icon(c.name)->GetWindowRect(), c.window);
        EXPECT_EQ(Icon(c.name)->GetIconRect(), c.icon);
    }
    // The first two points are opposite corners of the green square; (23,22) is the icon's last
    // pixel, since right 24 and bottom 23 are exclusive.
    EXPECT_EQ(Px(16, 17), ToPixel(kGreen));
    EXPECT_EQ(Px(17, 18), ToPixel(kGreen));
    EXPECT_EQ(Px(20, 20), ToPixel(kRed));
    EXPECT_EQ(Px(23, 22), ToPixel(kRed));
    // One pixel beyond each of the icon's four edges, then the middle of the window without a
    // source.
    for (const CPoint pt : {CPoint(15, 20), CPoint(24, 20), CPoint(20, 16), CPoint(20, 23), CPoint(85, 15)}) {
        EXPECT_EQ(Px(pt.x, pt.y), kWhite) << pt.x << "," << pt.y;
    }
    EXPECT_NE(Px(40, 10), ToPixel(kRed));  // the green corner, filtered into one pixel
    EXPECT_EQ(Px(43, 12), ToPixel(kRed));
    // The shrunk icon is 4 x 3, so row 13 is inside the window but below the icon.
    EXPECT_EQ(Px(42, 13), kWhite);
}

TEST_F(IconWndTest, ASourceThatDoesNotLoadLeavesNoIcon) {
    // A failed load does not keep the earlier icon: the window ends up empty, and the log names
    // the source.
    EXPECT_EQ(Icon(L"i")->SetAttribute(L"src", L"img:nothing"), E_FAIL);
    EXPECT_EQ(Icon(L"i")->GetIcon(), nullptr);
    EXPECT_TRUE(kit.LogContains(L"img:nothing"));
    EXPECT_EQ(Px(20, 20), kWhite);
}

TEST_F(IconWndTest, AnotherIconResizesAContentSizedWindow) {
    SIconWnd* icon = Icon(L"auto");
    icon->SetIcon(kit.app().LoadIcon(L"img:ico", 16, 12));
    // Pending messages run first, so a queued layout is done before the rectangle is read. 16 x 12
    // plus 2 of padding on every side gives 20 x 16.
    win32::PumpPending();
    EXPECT_EQ(icon->GetWindowRect(), CRect(60, 10, 80, 26));
    EXPECT_EQ(Px(70, 18), ToPixel(kRed));
    icon->SetIcon(nullptr);
    EXPECT_EQ(Px(70, 18), kWhite);
}

TEST_F(IconWndTest, TheIconLoaderTakesTheSizeAskedFor) {
    const struct {
        const wchar_t* src;
        int cx;
        int cy;
        // An empty size stands for a null result. A zero in either direction gives the picture's
        // own size, so 0 x 12 still yields 8 x 6.
        CSize want;
    } kCases[] = {
        {L"img:ico", 0, 0, CSize(8, 6)},  {L"IMG:ico", 16, 12, CSize(16, 12)}, {L"img:ico", 0, 12, CSize(8, 6)},
        {L"img:ico", 4, 4, CSize(4, 4)},  {L"img:missing", 8, 8, CSize()},     {L"ico", 0, 0, CSize()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.src);
        const SBitmapPtr icon = kit.app().LoadIcon(c.src, c.cx, c.cy);
        if (c.want.cx == 0) {
            EXPECT_EQ(icon, nullptr);
            continue;
        }
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(CSize(cairo_image_surface_get_width(icon.get()), cairo_image_surface_get_height(icon.get())), c.want);
    }
    const SBitmapPtr big = kit.app().LoadIcon(L"img:ico", 16, 12);
    // At twice the size the green corner covers 4 x 4, so both points lie well away from its
    // filtered edge.
    EXPECT_EQ(SBitmap::GetPixel(big.get(), 1, 1), ToPixel(kGreen));
    EXPECT_EQ(SBitmap::GetPixel(big.get(), 12, 8), ToPixel(kRed));
}

TEST_F(IconWndTest, TheProgramsLogoComesInItsCaptionSizes) {
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    for (const int size : {24, 29, 30}) {
        SCOPED_TRACE(size);
        // The size is part of the resource name here, and no width or height is passed.
        const SBitmapPtr logo = kit.app().LoadIcon(L"ICON_LOGO:" + SStringW(std::to_wstring(size)));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(logo.get()), size);
        EXPECT_EQ(cairo_image_surface_get_height(logo.get()), size);
        EXPECT_EQ(SBitmap::GetPixel(logo.get(), 2, size / 2), 0xFF1779E2u);
    }
}
