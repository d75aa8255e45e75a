/*
 * Exercises the image widget without a network: attribute parsing on bare widgets, the arithmetic
 * that fits a skin into a rectangle, and the painted result read back pixel by pixel. The
 * fixture's constructor prepares a one-frame skin, and Open then builds a host around a widget
 * with the attributes under test. Host and widget are both 40 x 40 with the widget at the origin,
 * so pixel coordinates in the host are also the widget's own.
 */
#include "SImageWndEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "SHostWnd.h"
#include "SNamedColor.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// Opaque and unlike the white root background, so one pixel tells whether the skin or the
// background shows there.
constexpr COLORREF kSkin = RGBA(0x20, 0x90, 0x40, 0xFF);

// The kit is declared before the host and so outlives it. img is borrowed from the host's window
// tree and must not be used once the host is reset.
class SImageWndExTest : public ::testing::Test {
protected:
    SImageWndExTest() {
        RegisterWidgetFactories(kit.app());
        // Both the skin definition and its image have to be written before InitUiDef loads them
        // under the name used below.
        kit.WriteRes("uidef", "img.xml", "<uidef><skin><imglist name='sq' src='img:sq' states='1'/></skin></uidef>");
        kit.WriteRes("img", "sq.png", PaintPng(40, 40, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 40, 40), kSkin); }));
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:img"));
    }
    void Open(const std::string& attrs) {
        kit.WriteRes("layout", "img.xml",
                     "<SOUI width='40' height='40'><root colorBkgnd='#FFFFFF'><imgex name='img' pos='0,0' size='40,40' " +
                         attrs + "/></root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:img");
        ASSERT_NE(host->Create(nullptr, WS_POPUP, 0, 0, 0, 40, 40), nullptr);
        img = host->FindChildByName2<SImageWndEx>(L"img");
        ASSERT_NE(img, nullptr);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }

    testing_support::KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SImageWndEx* img = nullptr;
};

}  // namespace

TEST_F(SImageWndExTest, AttributesAreCheckedAndKeepTheirValueWhenRejected) {
    // One widget takes the rows in turn, so a rejected row that follows an accepted one has
    // something to spoil: filter must still be 3 after "HIGH" and "best".
    SImageWndEx w;
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    } kRows[] = {{L"filter", L"high", S_OK},        {L"filter", L"HIGH", E_FAIL},     {L"filter", L"best", E_FAIL},
                 {L"shape", L"circle", S_OK},       {L"shape", L"Circle", E_FAIL},    {L"url_toconn", L"0x10", S_OK},
                 {L"url_torecv", L"1500", S_OK},    {L"url_tosend", L"abc", E_FAIL},  {L"url_retries", L"0", S_OK},
                 {L"url_changeLoad", L"1", S_OK},   {L"keepSkinRatio", L"1", S_OK},   {L"wndShapeChange", L"0", S_OK}};
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name + std::wstring(L"=") + r.value);
        EXPECT_EQ(w.SetAttribute(r.name, r.value), r.result);
    }
    EXPECT_EQ(w.GetFilterLevel(), 3);
    EXPECT_TRUE(w.IsCircle());
    // "0x10" is read as hexadecimal, giving 16, while the rejected "abc" leaves the send timeout
    // at its default of 30000.
    EXPECT_EQ(w.GetLimits().connectTimeoutMs, 16);
    EXPECT_EQ(w.GetLimits().receiveTimeoutMs, 1500);
    EXPECT_EQ(w.GetLimits().sendTimeoutMs, 30000);
    EXPECT_EQ(w.GetLimits().attempts, 0);
    EXPECT_EQ(w.SetAttribute(L"filter", L"low"), S_OK);
    EXPECT_EQ(w.GetFilterLevel(), 1);
    EXPECT_EQ(w.SetAttribute(L"shape", L"none"), S_OK);
    EXPECT_FALSE(w.IsCircle());
}

TEST_F(SImageWndExTest, DefaultsAreThirtySecondsAndThreeAttempts) {
    SImageWndEx w;
    EXPECT_EQ(w.GetLimits().connectTimeoutMs, 30000);
    EXPECT_EQ(w.GetLimits().sendTimeoutMs, 30000);
    EXPECT_EQ(w.GetLimits().receiveTimeoutMs, 30000);
    EXPECT_EQ(w.GetLimits().attempts, 3);
    EXPECT_FALSE(w.IsCircle());
    EXPECT_TRUE(w.GetUrl().IsEmpty());
    // The holder exists before any load, so it can be asked for its bitmap, which is null until a
    // picture arrives.
    EXPECT_EQ(w.GetAsyncBitmap()->GetBitmap(), nullptr);
}

TEST_F(SImageWndExTest, ASkinKeepingItsRatioIsFittedAndCentred) {
    const struct {
        CSize skin;
        CRect rc;
        CRect want;
    } kCases[] = {
        {CSize(80, 40), CRect(0, 0, 40, 40), CRect(0, 10, 40, 30)},     // wider: full width
        {CSize(40, 80), CRect(0, 0, 40, 40), CRect(10, 0, 30, 40)},     // taller: full height
        {CSize(100, 100), CRect(0, 0, 40, 20), CRect(10, 0, 30, 20)},   // too tall at full width
        {CSize(20, 10), CRect(0, 0, 40, 40), CRect(10, 15, 30, 25)},    // fits: its own size
        {CSize(30, 10), CRect(5, 5, 25, 25), CRect(5, 12, 25, 18)},     // offset rectangle, 20/3 truncated
    };
    // Traced for 30 x 10 in a 20 x 20 rectangle at (5, 5): the width shrinks to 20, the height to
    // 20 * 10 / 30 = 6, and the top lands at 5 + (20 - 6) / 2 = 12. For 100 x 100 in 40 x 20 the
    // full width would need a height of 40, so the height decides and the width becomes 20.
    for (const auto& c : kCases) {
        // Packs the size into one number for the failure message: 80 x 40 reads 80040.
        SCOPED_TRACE(c.skin.cx * 1000 + c.skin.cy);
        EXPECT_EQ(SImageWndEx::FitSkinRect(c.rc, c.skin), c.want);
    }
}

TEST_F(SImageWndExTest, TheCircleClipsThePlaceholderOnlyWhenAskedTo) {
    const struct {
        const char* attrs;
        bool clipped;
    } kCases[] = {{"skin='sq' shape='circle' wndShapeChange='1'", true},
                  {"skin='sq' shape='circle'", false},
                  {"skin='sq' wndShapeChange='1'", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        Open(c.attrs);
        EXPECT_EQ(Px(20, 20), ToPixel(kSkin));
        // Pixel (1, 1) lies about 26 pixels from the centre, outside the circle of radius 20, so a
        // clipped skin leaves the white background there.
        EXPECT_EQ(Px(1, 1), c.clipped ? 0xFFFFFFFFu : ToPixel(kSkin));
        host.reset();
    }
}

TEST_F(SImageWndExTest, AnEmptyUrlShowsOnlyTheSkin) {
    Open("skin='sq'");
    // An empty URL leaves the asynchronous bitmap disabled, and painting falls back to the skin.
    img->StartLoad(L"");
    EXPECT_FALSE(img->GetAsyncBitmap()->IsEnabled());
    EXPECT_EQ(Px(20, 20), ToPixel(kSkin));
}
