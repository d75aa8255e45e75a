// The feature pages' file lists sit in a panel with a header band and a rule under it: painted
// from the program's own layouts, the band's colour and the rule must show on screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "../support/TestOutput.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "SResProviderPE.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::ToPixel;

namespace {

constexpr COLORREF kBand = RGBA(0xF3, 0xF5, 0xF8, 0xFF);
constexpr COLORREF kRule = RGBA(0xE6, 0xE9, 0xEE, 0xFF);

struct BandPage {
    const char* part;  // layout name
    const wchar_t* list;  // the list under the band
};

const BandPage kBandPages[] = {
    {"part_pdf_compress", L"lvPDF"},
    {"part_pdf2image", L"divListView"},
    {"part_image2pdf", L"divListView"},
    {"part_video_compress", L"lv_video"},
};

void PrintTo(const BandPage& page, std::ostream* os) { *os << page.part; }

class ListHeaderBandPaintTest : public ::testing::TestWithParam<BandPage> {};

TEST_P(ListHeaderBandPaintTest, TheBandAndTheRuleShowAboveTheList) {
    const BandPage& page = GetParam();
    testing_support::KitTestApp kit;
    RegisterWidgetFactories(kit.app());
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    ASSERT_TRUE(kit.app().InitUiDef(L"uidef:xml_init"));
    kit.WriteRes("layout", "bandhost.xml",
                 std::string("<SOUI name='bandhost' width='900' height='600'><root colorBkgnd='#FFFFFF'>"
                             "<include src='layout:") +
                     page.part + "'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:bandhost");
    ASSERT_NE(host.Create(), nullptr);
    SWindow* panel = host.FindChildByName(L"divFileList");
    ASSERT_NE(panel, nullptr);
    panel->SetVisible(TRUE, TRUE);
    host.UpdateLayout();
    ASSERT_NE(host.FindChildByName(page.list), nullptr);

    cairo_surface_t* shot = host.RenderBackBuffer();
    const std::wstring png = testing_support::TestOutputPath(std::string(page.part) + "_band.png").wstring();
    EXPECT_TRUE(SBitmap::SaveToPng(shot, SStringW(png.c_str())));
    const CRect rc = panel->GetWindowRect();
    ASSERT_GT(rc.Width(), 300);
    // Sampled where the column titles leave the band bare: in the last column's right part.
    const int x = rc.right - 4;
    EXPECT_EQ(SBitmap::GetPixel(shot, x, rc.top + 2), ToPixel(kBand)) << "band top";
    EXPECT_EQ(SBitmap::GetPixel(shot, x, rc.top + 27), ToPixel(kBand)) << "band bottom";
    EXPECT_EQ(SBitmap::GetPixel(shot, rc.left + 4, rc.top + 15), ToPixel(kBand)) << "band left";
    EXPECT_EQ(SBitmap::GetPixel(shot, x, rc.top + 29), ToPixel(kRule)) << "rule";
    EXPECT_EQ(SBitmap::GetPixel(shot, rc.left + rc.Width() / 2, rc.top + 29), ToPixel(kRule)) << "rule middle";
}

INSTANTIATE_TEST_SUITE_P(FeaturePages, ListHeaderBandPaintTest, ::testing::ValuesIn(kBandPages),
                         [](const ::testing::TestParamInfo<BandPage>& info) { return std::string(info.param.part); });

}  // namespace
