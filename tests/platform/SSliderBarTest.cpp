/*
 * Drives SSliderBar controls in a hosted window with posted mouse messages and checks their
 * values, events and painted pixels. The fixture loads one layout with three sliders and logs the
 * events of slider "s" as strings, so a test can compare both their content and their order.
 * Positions follow from the 16 px thumb: at value v of 0..100 the thumb of "s" covers x from v to
 * v + 16 and its centre is at v + 8. The last test stands apart and loads the program's own skins
 * instead.
 */
#include "SSliderBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "ProgramUiDefaults.h"
#include "SButton.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// Drawn thumbs of 16 px: a 116-pixel slider travels 100 px, one pixel per value of 0..100.
const char kSliderBarLayout[] =
    "<SOUI width='300' height='140'><root colorBkgnd='#FFFFFF'>"
    "<sliderbar name='s' pos='0,0' size='116,20'/>"
    "<sliderbar name='video' pos='0,40' size='116,20' max='90'/>"
    "<sliderbar name='v' pos='200,0' size='20,116' vertical='1'/>"
    "</root></SOUI>";

using paint_test::kWhite;

class SliderBarTest : public ::testing::Test {
protected:
    // The layout resource has to be written before Create, which builds the window from it. The
    // handlers are attached after that, as the slider has to exist first.
    SliderBarTest() {
        kit.WriteRes("layout", "slider.xml", kSliderBarLayout);
        EXPECT_NE(host.Create(), nullptr);
        slider = host.FindChildByName2<SSliderBar>(L"s");
        slider->SubscribeEvent(L"on_slider_pos", FunctorSlot([this](EventArgs* e) {
                                   const auto* pos = static_cast<EventSliderPos*>(e);
                                   events.push_back((pos->bRelease ? "release " : "pos ") + std::to_string(pos->nPos));
                                   return true;
                               }));
        // Logs the value as it reads during the mouse-up event, so the log shows that the slider's
        // own release report comes first and that the value is already final here.
        slider->SubscribeEvent(L"on_mouse_lbutton_up", FunctorSlot([this](EventArgs*) {
                                   events.push_back("up " + std::to_string(slider->GetValue()));
                                   return true;
                               }));
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    // Members are destroyed in reverse order, so kit, declared before host, outlives the window.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:slider"};
    SSliderBar* slider = nullptr;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(SliderBarTest, DefaultsAndClamping) {
    // Starting from -1 keeps an output that GetRange left unwritten from passing as a default.
    int lo = -1, hi = -1;
    slider->GetRange(&lo, &hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 100));
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_FALSE(slider->IsVertical());
    EXPECT_FALSE(slider->IsThumbInRail());
    // SetValue returns whether the value changed: 150 is clamped to 100 and counts as a change
    // from 0, while 100 set again does not.
    EXPECT_TRUE(slider->SetValue(150));
    EXPECT_EQ(slider->GetValue(), 100);
    EXPECT_FALSE(slider->SetValue(100));
    slider->SetValue(-5);
    EXPECT_EQ(slider->GetValue(), 0);
    // The new range pulls the current value along: 0 lies below the minimum of 10 and becomes 10.
    slider->SetRange(10, 20);
    EXPECT_EQ(slider->GetValue(), 10);
    EXPECT_TRUE(events.empty());  // only the user's moves are reported
    EXPECT_TRUE(slider->IsClass(L"progress"));
    EXPECT_EQ(slider->SetAttribute(L"thumbInRail", L"1"), S_OK);
    EXPECT_TRUE(slider->IsThumbInRail());
}

TEST_F(SliderBarTest, ThePointGivesTheValueWhoseThumbCentreIsNearest) {
    const struct {
        const wchar_t* name;
        CPoint pt;
        int value;
    } kCases[] = {
        {L"s", {8, 10}, 0},    {L"s", {9, 10}, 1},         {L"s", {33, 10}, 25},      {L"s", {58, 10}, 50},
        {L"s", {108, 10}, 100}, {L"s", {0, 10}, 0},        {L"s", {115, 10}, 100},   {L"video", {58, 50}, 45},
        {L"video", {19, 50}, 10}, {L"video", {108, 50}, 90}, {L"v", {210, 58}, 50}, {L"v", {210, 8}, 0},
        {L"v", {210, 200}, 100},
    };
    // Values come from the distance to the first thumb centre, at 8 px, over 100 px of travel. For
    // "video", x = 19 is 11 px along, and 11 * 90 / 100 = 9.9 rounds to 10. Points before the
    // first centre or past the last one are clamped to the ends of the range.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(host.FindChildByName2<SSliderBar>(c.name)->ValueFromPoint(c.pt), c.value);
    }
}

TEST_F(SliderBarTest, APressOnTheRailJumpsAndTheReleaseReportsOnceMore) {
    KitTestApp::Click(host, 58, 10);
    EXPECT_EQ(events, (Events{"pos 50", "release 50", "up 50"}));
    EXPECT_EQ(slider->GetThumbRect(), CRect(50, 2, 66, 18));

    auto* v = host.FindChildByName2<SSliderBar>(L"v");
    // The vertical slider counts from the top: y = 33 is 25 px below the first centre at 8.
    KitTestApp::Click(host, 210, 33);
    EXPECT_EQ(v->GetValue(), 25);
    EXPECT_EQ(v->GetThumbRect(), CRect(202, 25, 218, 41));
}

TEST_F(SliderBarTest, DraggingTheThumbKeepsWhereItWasHeld) {
    slider->SetValue(50);  // thumb 50..66, centre 58
    // The press is 2 px right of the centre, and the drag keeps that offset: x = 80 puts the
    // centre at 78, which is value 70. A slider that centred the thumb on the pointer would report
    // 52 on this press.
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 60, 10, MK_LBUTTON);
    EXPECT_TRUE(events.empty());  // a press on the thumb moves nothing
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 10, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 90, MK_LBUTTON);   // off the slider across: no change
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 200, 90, MK_LBUTTON);  // past the end
    // The value is already clamped to 100 here, so this move adds no event.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 210, 10, MK_LBUTTON);
    // With the offset the centre would be at 3, left of the first centre at 8, so the value is
    // clamped to 0.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 5, 10, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 5, 10);
    EXPECT_EQ(events, (Events{"pos 70", "pos 100", "pos 0", "release 0", "up 0"}));
    events.clear();
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 200, 90);  // no button: nothing
    EXPECT_TRUE(events.empty());
}

TEST_F(SliderBarTest, ADisabledSliderIgnoresTheMouse) {
    slider->EnableWindow(FALSE);
    KitTestApp::Click(host, 58, 10);
    // These messages go straight to the slider, so the test also covers the control's own handling
    // and not just the host's routing.
    slider->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(58, 10));
    slider->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(58, 10));
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Px(1, 10), ToPixel(SSliderBar::kDisabledColor));
}

TEST_F(SliderBarTest, TheThumbSitsAtItsValueOverAFilledRail) {
    const uint32_t accent = ToPixel(SButton::kAccentColor);
    for (const int value : {0, 50, 100}) {
        SCOPED_TRACE(value);
        slider->SetValue(value);
        EXPECT_EQ(Px(value + 1, 10), accent);  // the ring
        EXPECT_EQ(Px(value + 8, 10), kWhite);  // the disc
        EXPECT_EQ(Px(value + 8, 1), kWhite);   // above the thumb
        // At 100 the probe would be at x = 120, beyond the slider's 116 px. The check below is
        // skipped at 0 for the same reason, as its x would be -10.
        if (value < 100) {
            EXPECT_EQ(Px(value + 20, 10), ToPixel(SSliderBar::kRailColor));
        }
        if (value > 0) {
            EXPECT_EQ(Px(value - 10, 10), accent);  // filled up to the thumb
        }
    }
    slider->SetValue(0);
    EXPECT_EQ(Px(100, 10), ToPixel(SSliderBar::kRailColor));
    // The last thumb centre is at 108, so x = 111 is past the rail, and the thumb at value 0 is
    // far to the left.
    EXPECT_EQ(Px(111, 10), kWhite);  // the rail ends under the thumb's centre at the max
}

TEST_F(SliderBarTest, TheThumbShowsHoverAndPressedLooks) {
    // The pointer is on the slider but right of the thumb at 0..16, so the thumb keeps its normal
    // look: hover belongs to the thumb, not to the whole control.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 90, 10);
    EXPECT_EQ(Px(1, 10), ToPixel(SButton::kAccentColor));
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 8, 10);
    EXPECT_EQ(Px(1, 10), ToPixel(SSliderBar::kThumbHoverColor));
    // Pressing at the exact centre keeps the value at 0, so x = 1 stays on the ring for the
    // remaining checks.
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 8, 10, MK_LBUTTON);
    EXPECT_EQ(Px(1, 10), ToPixel(SSliderBar::kThumbPushColor));
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 8, 10);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 250, 130);
    EXPECT_EQ(Px(1, 10), ToPixel(SButton::kAccentColor));
}

TEST(SliderBarDefaultsTest, TheProgramsUiDefinitionGivesSlidersTheGlobalSkins) {
    KitTestApp kit;
    // The skin definitions have to be loaded before the window is created, so that the slider can
    // pick up its default skins.
    paint_test::LoadProgramUiDefaults(kit.app());
    kit.WriteRes("layout", "one.xml",
                 "<SOUI width='140' height='40'><root colorBkgnd='#FFFFFF'>"
                 "<sliderbar name='s' pos='10,10' size='116,20' value='50'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:one");
    ASSERT_NE(host.Create(), nullptr);
    auto* slider = host.FindChildByName2<SSliderBar>(L"s");
    EXPECT_EQ(slider->GetBkgndSkinName(), L"gs_sliderbar_empty");
    // The thumb is the first 16 x 16 frame of the thumb picture, pixel for pixel where opaque.
    std::string png;
    ASSERT_TRUE(kit.app().GetRawBuffer(L"img", L"slider_thumb", &png));
    const SBitmapPtr thumb = SBitmap::Decode(png);
    // The slider starts at 10,10, so value 50 puts the thumb's left edge at 10 + 50 and its top at
    // 10 + (20 - 16) / 2.
    ASSERT_EQ(slider->GetThumbRect(), CRect(60, 12, 76, 28));
    // The lower bound keeps the comparison from passing on a picture with hardly any opaque
    // pixels.
    EXPECT_GT(paint_test::ExpectOpaquePixels(host.RenderBackBuffer(), thumb.get(), CRect(0, 0, 16, 16), CPoint(60, 12)), 50);
}
