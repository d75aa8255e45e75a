/*
 * Drives switch widgets in a hosted layout and checks their values, slide timing, hit areas,
 * geometry and painted pixels. The fixture paints small skin pictures into the kit's resources,
 * and its tests call Load, which builds a host and hooks two events that append text to one shared
 * list. Tests compare that list as a whole, so they clear it where a new phase begins. Time comes
 * from a virtual clock, so a slide moves on when a test advances it. The last test stands apart
 * from the fixture and checks the look a switch takes from the program's default skins.
 */
#include "SWitchControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/PaintTestPixels.h"
#include "../platform/ProgramUiDefaults.h"
#include "../support/KitTestApp.h"
#include "EventWBSelChanging.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// Same white as the root's colorBkgnd in the layouts, so a pixel of this colour means the switch
// drew nothing there.
constexpr COLORREF kWitchControlBkgnd = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
constexpr COLORREF kRail = RGBA(0x90, 0x90, 0x90, 0xFF);
constexpr COLORREF kRailOn = RGBA(0x20, 0x60, 0xE0, 0xFF);
// The rail and thumb pictures each have a colour of their own, so a single pixel tells which of
// them was drawn.
constexpr COLORREF kThumb = RGBA(0x10, 0xB0, 0x30, 0xFF);
constexpr COLORREF kThumbHover = RGBA(0xE0, 0x10, 0x10, 0xFF);

using Strings = std::vector<std::string>;

// Switches with a 10 x 10 thumb (a second, hover frame that never shows) on a rail 4 px thick:
// "sw" at (0, 0) 100 x 20 (rail band y 8..12, thumb y 5..15), "mg" with thumb margins below it,
// and a vertical "v".
class SwitchControlTest : public ::testing::Test {
protected:
    SwitchControlTest() {
        // The layouts name switchcontrol elements, so the widget classes must be registered before
        // Load creates a host.
        RegisterWidgetFactories(kit.app());
        // Two 10 x 10 frames side by side in a 20 px wide picture; states='2' in the skin
        // definition splits them. Had the second frame been drawn, it would show as red.
        kit.WriteRes("img", "thumb.png", PaintPng(20, 10, [](SRenderTarget& rt) {
                         rt.FillRect(CRect(0, 0, 10, 10), kThumb);
                         rt.FillRect(CRect(10, 0, 20, 10), kThumbHover);
                     }));
        kit.WriteRes("img", "rail.png", PaintPng(8, 4, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 8, 4), kRail); }));
        kit.WriteRes("img", "railon.png", PaintPng(8, 4, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 8, 4), kRailOn); }));
        kit.WriteRes("uidef", "sw.xml",
                     "<uidef><skin><imglist name='thumb' src='img:thumb' states='2'/>"
                     "<imglist name='rail' src='img:rail'/><imglist name='railon' src='img:railon'/></skin></uidef>");
        // The pictures and the definition are written first because the definition refers to them
        // by resource name.
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:sw"));
    }
    void Load(const std::string& attrs) {
        const std::string skins = "thumbSkin='thumb' bkgndSkin='rail' bkgndSkinSelect='railon' ";
        kit.WriteRes("layout", "sw.xml",
                     "<SOUI width='300' height='120'><root colorBkgnd='#FFFFFF'>"
                     "<switchcontrol name='sw' pos='0,0' size='100,20' " + skins + attrs + "/>"
                     "<switchcontrol name='mg' pos='0,40' size='100,20' " + skins +
                         "left-margin='2' right-margin='0x3' top-margin='1' bottom-margin='1'/>"
                         "<switchcontrol name='v' pos='200,0' size='20,100' vertical='1' " + skins + "/>"
                         "</root></SOUI>");
        // Load may run several times in one test, once per table row, so entries left by the
        // previous switch are dropped.
        events.clear();
        host = std::make_unique<SHostWnd>(L"LAYOUT:sw");
        ASSERT_NE(host->Create(), nullptr);
        sw = host->FindChildByName2<SWitchControl>(L"sw");
        ASSERT_NE(sw, nullptr);
        // Hooked after Create, so whatever the switch reports while its attributes are read goes
        // unrecorded. A test sees what happens from here on.
        sw->GetEventSet()->subscribeEvent(EventWBSelChanging::EventID, FunctorSlot([this](EventArgs* e) {
                                              const bool on = static_cast<EventWBSelChanging*>(e)->bState;
                                              // The value is read while the event is being
                                              // handled, so "on 100" also proves that the value
                                              // had reached its end before the event fired.
                                              events.push_back((on ? "on " : "off ") + std::to_string(sw->GetValue()));
                                              return true;
                                          }));
        // No expected list contains "slider pos", so a switch that fired this event would fail the
        // list comparisons.
        sw->SubscribeEvent(L"on_slider_pos", FunctorSlot([this](EventArgs*) {
                               events.push_back("slider pos");
                               return true;
                           }));
    }
    // The values after each 10 ms until the slide ends (the core runs timers at 10 ms at most).
    std::vector<int> Slide() {
        std::vector<int> values;
        // The cap of 30 steps ends the loop if a slide never finishes; the longest slide expected
        // here takes ten.
        while (sw->IsAnimating() && values.size() < 30) {
            // Checked before each step, so an event may come with the last step but not during the
            // slide.
            EXPECT_TRUE(events.empty());
            clock->Advance(10);
            values.push_back(sw->GetValue());
        }
        return values;
    }
    // Takes host coordinates. They are also the coordinates of "sw", which sits at 0,0.
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }

    // Declared first, so the virtual clock is in place before the app and the host are built, and
    // it outlives them.
    testing_support::ScopedVirtualClock clock;
    KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    // Owned by the host's widget tree. Each Load replaces the host, so a pointer kept from before
    // that call is stale.
    SWitchControl* sw = nullptr;
    Strings events;
};

}  // namespace

TEST_F(SwitchControlTest, ASlideMovesTenAStepAndReportsOnceAtEachEnd) {
    // The expected periods fit value range x 10 / changeTime, truncated: 100 x 10 / 200 = 5, 15 x
    // 10 / 100 = 1 and 30 x 10 / 50 = 6. Rows with a period below 10 still move one step per 10
    // ms, as the timer runs no faster.
    const struct {
        const char* attrs;
        int period;
        std::vector<int> on;
        std::vector<int> off;
    } kRows[] = {
        {"changeTime='100'", 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        {"changeTime='200'", 5, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        {"changeTime='0x64'", 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        // The value stays in its range: the last step is shorter.
        {"changeTime='100' max='15'", 1, {10, 15}, {5, 0}},
        {"changeTime='50' min='20' max='50' value='20'", 6, {30, 40, 50}, {40, 30, 20}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.attrs);
        Load(row.attrs);
        EXPECT_EQ(sw->GetSlidePeriod(), row.period);
        sw->Toggle();
        // The state flips at once, while the value needs the whole slide to follow.
        EXPECT_TRUE(sw->GetState());
        EXPECT_TRUE(sw->IsAnimating());
        EXPECT_EQ(Slide(), row.on);
        // The last value of the row is the end of its range, so the row with min='20' must report
        // "off 20" on the way back and not "off 0".
        EXPECT_EQ(events, Strings{"on " + std::to_string(row.on.back())});
        // Slide expects an empty list at every step, so the first report has to go before the
        // second slide.
        events.clear();
        clock->Advance(100);
        EXPECT_TRUE(events.empty());  // the timer stopped
        sw->Toggle();
        EXPECT_FALSE(sw->GetState());
        EXPECT_EQ(Slide(), row.off);
        EXPECT_EQ(events, Strings{"off " + std::to_string(row.off.back())});
    }
}

TEST_F(SwitchControlTest, WithoutAChangeTimeTheValueJumpsAndTheEventFiresAtOnce) {
    Load("");
    sw->Toggle();
    EXPECT_FALSE(sw->IsAnimating());
    EXPECT_EQ(events, Strings{"on 100"});
    sw->Toggle();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(events, (Strings{"on 100", "off 0"}));
    EXPECT_EQ(sw->GetSlidePeriod(), 0);
}

TEST_F(SwitchControlTest, AToggleWhileSlidingIsIgnored) {
    Load("changeTime='100'");
    sw->Toggle();
    // Three steps of ten in, so both attempts below meet a slide that is still running.
    clock->Advance(30);
    sw->Toggle();
    // Off differs from the current state, so this would toggle the switch if it were at rest.
    sw->SetAttribute(L"currentState", L"0");
    EXPECT_TRUE(sw->GetState());
    // The values don't matter here. If one of the attempts had got through, the list would hold
    // another report or end on "off".
    Slide();
    EXPECT_EQ(events, Strings{"on 100"});
}

TEST_F(SwitchControlTest, CurrentStateTogglesOnlyWhenItDiffers) {
    // The rows fix how the text is read: "0" and "false" in any letter case mean off, and other
    // words such as "yes" mean on.
    const struct {
        const char* attrs;
        bool on;
        bool sliding;
        int value;
    } kRows[] = {
        {"currentState='false'", false, false, 0},
        {"currentState='FaLsE'", false, false, 0},
        {"currentState='0'", false, false, 0},
        {"currentState='1'", true, false, 100},  // no change time: at once
        {"currentState='yes'", true, false, 100},
        {"changeTime='100' currentState='1'", true, true, 0},  // slides like a click
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.attrs);
        Load(row.attrs);
        EXPECT_EQ(sw->GetState(), row.on);
        EXPECT_EQ(sw->IsAnimating(), row.sliding);
        // In the sliding row no time has passed since the load, so the state is already on while
        // the value is still 0.
        EXPECT_EQ(sw->GetValue(), row.value);
    }
    // Works on the switch of the last row, which is still sliding, so that row has to stay last in
    // the table.
    Slide();
    EXPECT_EQ(events, Strings{"on 100"});
    events.clear();
    EXPECT_EQ(sw->SetAttribute(L"currentState", L"TRUE"), S_OK);  // already on
    EXPECT_FALSE(sw->IsAnimating());
    EXPECT_TRUE(events.empty());
}

TEST_F(SwitchControlTest, APressOnTheRailBandTogglesAtTheReleaseAndNeverDrags) {
    Load("");
    KitTestApp::Click(*host, 70, 10);
    EXPECT_EQ(events, Strings{"on 100"});
    // The thumb now sits at x 90..100, and y 3 is above both the thumb (5..15) and the rail band
    // (8..12).
    KitTestApp::Click(*host, 50, 3);  // on the switch, above the rail band and off the thumb
    EXPECT_EQ(events, Strings{"on 100"});
    // A press on the thumb dragged along and released off the switch toggles; nothing drags.
    KitTestApp::PostMouse(*host, WM_LBUTTONDOWN, 95, 10, MK_LBUTTON);
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, 40, 10, MK_LBUTTON);
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, 250, 90, MK_LBUTTON);
    // Neither the press nor the two moves changed the value; the toggle waits for the button to
    // come up.
    EXPECT_EQ(sw->GetValue(), 100);
    KitTestApp::PostMouse(*host, WM_LBUTTONUP, 250, 90);
    EXPECT_EQ(events, (Strings{"on 100", "off 0"}));
    sw->EnableWindow(FALSE);
    // Sent straight to the widget instead of through the host, so it is the disabled switch itself
    // that has to ignore the press.
    sw->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 10));
    sw->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 10));
    EXPECT_EQ(events, (Strings{"on 100", "off 0"}));
}

TEST_F(SwitchControlTest, TheHitTestSplitsTheRailAtTheThumbsCentre) {
    Load("value='50'");  // thumb 45..55, centre 50; the band runs 5..95
    // The thumb's left edge is 50% of the free 90 px, so 45. Right and bottom edges are exclusive:
    // x 94 is still band and 95 is outside, y 11 is band and 12 is outside. At the left end x 2
    // counts as filled although it lies before 5.
    const struct {
        int x;
        int y;
        int want;
    } kPoints[] = {
        {50, 6, SWitchControl::kHitKnob},  {45, 14, SWitchControl::kHitKnob},  {2, 10, SWitchControl::kHitFilled},
        {44, 8, SWitchControl::kHitFilled}, {56, 10, SWitchControl::kHitBand}, {94, 11, SWitchControl::kHitBand},
        {95, 10, SWitchControl::kHitOutside}, {70, 7, SWitchControl::kHitOutside}, {70, 12, SWitchControl::kHitOutside},
        {150, 10, SWitchControl::kHitOutside},
    };
    for (const auto& p : kPoints) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(sw->HitTest(CPoint(p.x, p.y)), p.want);
    }
}

TEST_F(SwitchControlTest, ThumbMarginsInsetItAndTheRightOneAppliesAtTheEnd) {
    Load("");
    auto* mg = host->FindChildByName2<SWitchControl>(L"mg");
    auto* v = host->FindChildByName2<SWitchControl>(L"v");
    // For "mg" the left margin is added to the plain position: value 50 gives 45 + 2 = 47. At 100
    // this would be 92, but the right margin limits it to 100 - 3 - 10 = 87. Top and bottom
    // margins cut the 45..55 thumb to 46..54.
    const struct {
        SWitchControl* wnd;
        int value;
        CRect want;
    } kRows[] = {
        {sw, 0, CRect(0, 5, 10, 15)},    {sw, 100, CRect(90, 5, 100, 15)},
        {mg, 0, CRect(2, 46, 12, 54)},   {mg, 50, CRect(47, 46, 57, 54)},  {mg, 100, CRect(87, 46, 97, 54)},
        // Vertical: along the height, as wide as the wider of thumb and rail, no margins.
        {v, 50, CRect(205, 45, 215, 55)}, {v, 100, CRect(205, 90, 215, 100)},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.wnd->GetName().c_str() << " " << row.value);
        // Set without a toggle: the thumb's place follows the value, whatever the state is.
        row.wnd->SetValue(row.value);
        EXPECT_EQ(row.wnd->GetSwitchThumbRect(), row.want);
    }
    // The margins leave the rail alone: full width, and centred at 40 + (20 - 4) / 2 = 48.
    EXPECT_EQ(mg->GetSwitchRailRect(), CRect(0, 48, 100, 52));
    // A vertical rail takes its thickness from the picture's width of 8 px, where a horizontal one
    // takes the height of 4 px.
    EXPECT_EQ(v->GetSwitchRailRect(), CRect(206, 0, 214, 100));
}

TEST_F(SwitchControlTest, TheRailShowsTheStateAndTheThumbAlwaysItsFirstFrame) {
    Load("");
    EXPECT_EQ(Px(70, 10), ToPixel(kRail));
    // One pixel row above the band, which starts at y 8, so the background shows through.
    EXPECT_EQ(Px(70, 7), ToPixel(kWitchControlBkgnd));
    EXPECT_EQ(Px(5, 10), ToPixel(kThumb));
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, 5, 10);  // hover and press keep the first frame
    KitTestApp::PostMouse(*host, WM_LBUTTONDOWN, 5, 10, MK_LBUTTON);
    EXPECT_EQ(Px(5, 10), ToPixel(kThumb));
    KitTestApp::PostMouse(*host, WM_LBUTTONUP, 5, 10);
    // Without a change time the release moves the thumb to x 90..100 at once, so the middle of the
    // rail is uncovered and shows the on picture.
    EXPECT_EQ(Px(50, 10), ToPixel(kRailOn));
    EXPECT_EQ(Px(95, 10), ToPixel(kThumb));
    EXPECT_EQ(sw->SetAttribute(L"bkgndSkinSelect", L""), S_OK);
    EXPECT_EQ(Px(50, 10), ToPixel(kWitchControlBkgnd));  // on without an on-rail skin: no rail
}

TEST(SwitchControlDefaultsTest, WithoutSkinsOfItsOwnASwitchDrawsWithTheSliderDefaults) {
    KitTestApp kit;
    RegisterWidgetFactories(kit.app());
    paint_test::LoadProgramUiDefaults(kit.app());
    kit.WriteRes("layout", "one.xml",
                 "<SOUI width='140' height='40'><root colorBkgnd='#FFFFFF'>"
                 "<switchcontrol name='s' pos='10,10' size='116,20'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:one");
    ASSERT_NE(host.Create(), nullptr);
    auto* sw = host.FindChildByName2<SWitchControl>(L"s");
    EXPECT_EQ(sw->GetBkgndSkinName(), L"gs_sliderbar_empty");
    EXPECT_EQ(sw->GetCursorName(), L"hand");
    std::string png;
    // Fetches the same pictures the default skins draw with, so the rendered pixels can be
    // compared without fixing any colours here.
    ASSERT_TRUE(kit.app().GetRawBuffer(L"img", L"slider_thumb", &png));
    const SBitmapPtr thumb = SBitmap::Decode(png);
    ASSERT_TRUE(kit.app().GetRawBuffer(L"img", L"slider_rail", &png));
    const SBitmapPtr rail = SBitmap::Decode(png);
    // The 4 px rail is centred in the 20 px high widget: 10 + (20 - 4) / 2 = 18.
    ASSERT_EQ(sw->GetSwitchRailRect(), CRect(10, 18, 126, 22));
    // The thumb is the first 16 x 16 frame of the thumb picture, pixel for pixel where opaque.
    auto expectThumbAt = [&](int left) {
        ASSERT_EQ(sw->GetSwitchThumbRect(), CRect(left, 12, left + 16, 28));
        // Requires more than 50 compared pixels of the 256 in the frame, so a nearly transparent
        // picture cannot pass by having almost nothing to compare.
        EXPECT_GT(paint_test::ExpectOpaquePixels(host.RenderBackBuffer(), thumb.get(), CRect(0, 0, 16, 16), CPoint(left, 12)),
                  50);
    };
    expectThumbAt(10);
    // x 70 is clear of the thumb in both states, which covers 10..26 when off and 110..126 when
    // on.
    EXPECT_EQ(SBitmap::GetPixel(host.RenderBackBuffer(), 70, 20), SBitmap::GetPixel(rail.get(), 4, 2));
    sw->Toggle();
    // The right end: 10 + 116 - 16 = 110. There is no change time, so the thumb is there as soon
    // as Toggle returns.
    expectThumbAt(110);
    // On, with no on-rail skin in the defaults, the rail is not drawn.
    EXPECT_EQ(SBitmap::GetPixel(host.RenderBackBuffer(), 70, 20), ToPixel(kWitchControlBkgnd));
}
