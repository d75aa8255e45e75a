/*
 * Drives a star rating widget with posted mouse messages and checks the chosen count, the drawn
 * pixels and the size it takes. The fixture's constructor paints small star images and declares
 * them as skins; Load then writes a layout around the attributes under test and creates the host
 * window from it. A test therefore has to load a layout before it moves the pointer or reads a
 * pixel. The host owns the widget, so the rating pointer is good only as long as that host lives.
 */
#include "SStarsRating.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

constexpr COLORREF kStarsRatingBkgnd = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
constexpr COLORREF kUnlit = RGBA(0x80, 0x80, 0x80, 0xFF);
constexpr COLORREF kLit = RGBA(0xFF, 0xC0, 0x00, 0xFF);
constexpr COLORREF kSecondFrame = RGBA(0xFF, 0x00, 0x00, 0xFF);

// Stars of 20 x 20 (two frames: the second never shows) 4 px apart, as in the rating prompt;
// the client starts at x = 10 and is wider than the five stars.
class StarsRatingTest : public ::testing::Test {
protected:
    StarsRatingTest() {
        RegisterWidgetFactories(kit.app());
        for (const auto& [file, colour] : {std::make_pair("unlit.png", kUnlit), std::make_pair("lit.png", kLit)}) {
            // A plain copy, because a lambda cannot capture a structured binding before C++20.
            const COLORREF c = colour;
            kit.WriteRes("img", file, PaintPng(40, 20, [c](SRenderTarget& rt) {
                             rt.FillRect(CRect(0, 0, 20, 20), c);
                             // The second half is red in both images, so drawing the wrong frame,
                             // or the whole image, shows up as a wrong colour.
                             rt.FillRect(CRect(20, 0, 40, 20), kSecondFrame);
                         }));
        }
        kit.WriteRes("img", "unlit200.png", PaintPng(80, 40, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 80, 40), kUnlit); }));
        // The skin gs_star1 is declared twice, and the entry marked with scale 200 has frames of
        // 40 x 40 instead of 20 x 20. The size test relies on that pair.
        kit.WriteRes("uidef", "stars.xml",
                     "<uidef><skin><imglist name='gs_star1' src='img:unlit' states='2'/>"
                     "<imglist name='gs_star1' src='img:unlit200' states='2' scale='200'/>"
                     "<imglist name='gs_star2' src='img:lit' states='2'/></skin></uidef>");
        // An EXPECT, since the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:stars"));
    }
    void Load(const std::string& attrs) {
        kit.WriteRes("layout", "stars.xml",
                     "<SOUI width='300' height='60'><root colorBkgnd='#FFFFFF'>"
                     "<starsrating name='r' pos='10,10' size='200,20' " +
                         attrs + "/></root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:stars");
        ASSERT_NE(host->Create(), nullptr);
        rating = host->FindChildByName2<SStarsRating>(L"r");
        ASSERT_NE(rating, nullptr);
    }
    void LoadPrompt() {
        // Five stars of 20 with four gaps of 4 take 116 pixels, so the row runs from x = 10 to 126
        // inside a widget that ends at 210.
        Load("starfore='gs_star1' starchoose='gs_star2' stargap='4' starnums='5' starchoosenums='5' cursor='hand' id='1'");
    }
    // The widget covers y from 10 to 30, so 20 is halfway down the stars.
    void MoveTo(int x) { KitTestApp::PostMouse(*host, WM_MOUSEMOVE, x, 20); }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }

    KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SStarsRating* rating = nullptr;
};

}  // namespace

TEST_F(StarsRatingTest, DefaultsAndIntegerAttributes) {
    Load("");
    EXPECT_EQ(rating->GetStarNums(), 1);
    EXPECT_EQ(rating->GetChooseNums(), 1);
    EXPECT_EQ(rating->GetStarGap(), 0);
    // The order of the cases matters: a refused value has to leave the gap alone, so the last two
    // expect the -2 set just before them. Hexadecimal is accepted with either case of x, as in
    // 0x1A = 26.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT hr;
        int want;  // the gap after the call
    } kCases[] = {{L"stargap", L"7", S_OK, 7}, {L"starGap", L"0x1A", S_OK, 26}, {L"stargap", L"0X0f", S_OK, 15},
                  {L"stargap", L"-2", S_OK, -2}, {L"stargap", L"4px", E_FAIL, -2}, {L"stargap", L"0x", E_FAIL, -2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        EXPECT_EQ(rating->SetAttribute(c.name, c.value), c.hr);
        EXPECT_EQ(rating->GetStarGap(), c.want);
    }
    EXPECT_EQ(rating->SetAttribute(L"starnums", L"0x5"), S_OK);
    EXPECT_EQ(rating->SetAttribute(L"starchoosenums", L"3"), S_OK);
    EXPECT_EQ(std::make_pair(rating->GetStarNums(), rating->GetChooseNums()), std::make_pair(5, 3));
}

TEST_F(StarsRatingTest, ThePointerChoosesTheStarItIsOverAndTheChoiceStays) {
    LoadPrompt();
    // Star i covers [10 + 24 (i - 1), 10 + 24 i) with its gap; the fifth ends at x = 130, the
    // widget at 210.
    const struct {
        int x;
        int want;
    } kMoves[] = {{20, 1}, {40, 2}, {33, 1}, {34, 2}, {129, 5}, {58, 3}, {130, 3}, {190, 3}, {11, 1}, {129, 5}, {290, 5}};
    // A star's number is (x - 10) / 24 rounded down, plus 1: x = 33 gives 23 / 24 and star 1, x =
    // 34 gives 24 / 24 and star 2. From 130 on there is no star, so the earlier 3 stays, and so
    // does the 5 when x = 290 lies outside the widget.
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.x);
        MoveTo(m.x);
        EXPECT_EQ(rating->GetChooseNums(), m.want);
    }
    // A press and release choose nothing of their own.
    MoveTo(100);
    KitTestApp::PostMouse(*host, WM_LBUTTONDOWN, 100, 20, MK_LBUTTON);
    KitTestApp::PostMouse(*host, WM_LBUTTONUP, 100, 20);
    EXPECT_EQ(rating->GetChooseNums(), 4);
}

TEST_F(StarsRatingTest, ChosenStarsAreLitOverTheRowInTheirFirstFrame) {
    LoadPrompt();
    MoveTo(60);  // three stars
    const struct {
        int x;
        COLORREF want;
    } kSpots[] = {{12, kLit},   {29, kLit},   {31, kStarsRatingBkgnd}, {33, kStarsRatingBkgnd}, {40, kLit},   {70, kLit},
                  {85, kUnlit}, {125, kUnlit}, {131, kStarsRatingBkgnd}, {200, kStarsRatingBkgnd}};
    // The stars start at 10, 34, 58, 82 and 106. So 31 and 33 fall in the first gap, 70 in the
    // third star, which is lit, and 85 in the fourth, which is not.
    for (const auto& s : kSpots) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(Px(s.x, 20), ToPixel(s.want));
    }
    EXPECT_EQ(Px(20, 9), ToPixel(kStarsRatingBkgnd));  // the stars start at the client's top
}

TEST_F(StarsRatingTest, WithoutAStarSkinTheMouseChangesNothingAndNothingIsDrawn) {
    Load("starnums='5' starchoosenums='2' stargap='4'");
    // With star skins these two moves would choose 1 and then 5, so an unchanged 2 shows that they
    // were ignored.
    MoveTo(20);
    MoveTo(120);
    EXPECT_EQ(rating->GetChooseNums(), 2);
    for (const int x : {12, 40, 100}) EXPECT_EQ(Px(x, 20), ToPixel(kStarsRatingBkgnd)) << x;
}

TEST_F(StarsRatingTest, TheContentSizeIsTheRowOfStarsAndFollowsTheScale) {
    kit.WriteRes("layout", "fit.xml",
                 "<SOUI width='300' height='100'><root>"
                 "<starsrating name='r' pos='0,0' size='-1,-1' padding='3,2,5,1' starfore='gs_star1' "
                 "stargap='4' starnums='5'/></root></SOUI>");
    host = std::make_unique<SHostWnd>(L"LAYOUT:fit");
    ASSERT_NE(host->Create(), nullptr);
    rating = host->FindChildByName2<SStarsRating>(L"r");
    host->RenderBackBuffer();
    // The width is 100 for the stars, 16 for the gaps and 3 + 5 of padding, 124 in all; the height
    // is 20 plus 2 + 1, which is 23.
    EXPECT_EQ(rating->GetWindowRect().Size(), CSize(5 * 20 + 4 * 4 + 8, 20 + 3));
    // At twice the scale the star skin's version for that scale is used: the stars and the
    // hover steps double (the gap stays in plain pixels).
    host->GetRoot()->SSendMessage(UM_SETSCALE, 200);
    host->RenderBackBuffer();
    EXPECT_EQ(rating->GetWindowRect().Width(), 5 * 40 + 4 * 4 + rating->GetPaddingPx().left + rating->GetPaddingPx().right);
    const int left = rating->GetClientRect().left;
    // One step is now 40 + 4 = 44, so 50 falls on the second star. With the old step of 24 it
    // would have been the third.
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, left + 50, 5);
    EXPECT_EQ(rating->GetChooseNums(), 2);
}
