/*
 * Runs SGifPlayer inside a host window on a virtual clock and checks its frame timing, repaint
 * area, content size, pauses while hidden and changes of skin. The fixture writes the GIFs, the
 * skin definitions and the layout, then creates the host and finds the player in it. The tests
 * advance the clock and compare the player's frame index with pixels of the host's back buffer.
 * After a change of visibility they pump the pending messages first, because the player's state is
 * only checked once those are handled.
 */
#include "SGifPlayer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "GifFixture.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "SSkinGif.h"

using namespace SOUI;
using gif_fixture::Frame;
using testing_support::KitTestApp;

namespace {

// The source of 'broken' is never written by the fixture, so that skin is defined but has no GIF
// to load.
const char kGifPlayerUiDef[] =
    "<uidef><skin>"
    "<gif name='anim' src='gif:anim'/>"
    "<gif name='still' src='gif:still'/>"
    "<gif name='broken' src='gif:missing'/>"
    "</skin></uidef>";

// The player sits in a box that the tests hide to hide it with its parent.
const char kGifPlayerLayout[] =
    "<SOUI width='100' height='60'><root colorBkgnd='#000000'>"
    "<window name='box' pos='0,0' size='100,60'>"
    "<gifplayer name='gif' pos='10,10' size='20,20' skin='anim'/>"
    "<gifplayer name='sized' pos='50,10' skin='anim'/>"
    "</window>"
    "</root></SOUI>";

uint32_t Opaque(int paletteIndex) { return 0xFF000000u | gif_fixture::kPalette[paletteIndex]; }

class GifPlayerTest : public ::testing::Test {
protected:
    // The order matters: the window and skin classes are registered and the resources written
    // before InitUiDef and Create, which need them to build the skins and the player. The checks
    // are EXPECT because gtest's ASSERT macros cannot be used in a constructor, so a failure here
    // does not stop the test body.
    GifPlayerTest() {
        kit.app().RegisterWindowClass<SGifPlayer>();
        kit.app().RegisterSkinClass<SSkinGif>();
        // Frames red 100 ms, green 200 ms, blue 50 ms.
        kit.WriteRes("gif", "anim.gif", gif_fixture::MakeGif(4, 4, {Frame{0, 10}, Frame{1, 20}, Frame{2, 5}}));
        kit.WriteRes("gif", "still.gif", gif_fixture::MakeGif(4, 4, {Frame{3, 10}}));
        kit.WriteRes("uidef", "gifs.xml", kGifPlayerUiDef);
        kit.WriteRes("layout", "gifs.xml", kGifPlayerLayout);
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:gifs"));
        EXPECT_NE(host.Create(), nullptr);
        host.ShowWindow(SW_SHOWNOACTIVATE);
        player = host.FindChildByName2<SGifPlayer>(L"gif");
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    // Declared first, so it is constructed before the app and the host and destroyed after them.
    testing_support::ScopedVirtualClock clock;
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:gifs"};
    SGifPlayer* player = nullptr;
};

}  // namespace

TEST_F(GifPlayerTest, FramesAdvanceByTheirOwnDelaysAndWrapAround) {
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetAniSkin(), nullptr);
    EXPECT_EQ(player->GetAniSkin()->GetFrameCount(), 3);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(Px(20, 20), Opaque(0));
    // Each advance adds to the ones before. 99 ms leaves frame 0 up and 1 ms more completes its
    // 100; 199 + 1 and 49 + 1 do the same for frames 1 and 2. The last step of 250 ms covers frame
    // 1 (200) and frame 2 (50) in one go and lands on frame 0.
    const struct {
        ULONGLONG advanceMs;
        int frame;
    } kSteps[] = {{99, 0}, {1, 1}, {199, 1}, {1, 2}, {49, 2}, {1, 0}, {100, 1}, {250, 0}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.advanceMs);
        clock->Advance(s.advanceMs);
        EXPECT_EQ(player->GetCurrentFrame(), s.frame);
        EXPECT_EQ(Px(20, 20), Opaque(s.frame));  // stretched over its 20 x 20
        EXPECT_EQ(Px(10, 29), Opaque(s.frame));
        EXPECT_EQ(Px(9, 20), 0xFF000000u);
    }
}

TEST_F(GifPlayerTest, AFrameRepaintsOnlyThePlayers) {
    host.FindChildByName(L"sized")->SetVisible(FALSE);  // one player only
    // Lets the repaint caused by hiding finish before the marks are drawn, or it could paint over
    // them.
    win32::PumpPending();
    // White marks just outside the player: any repaint but the player's would paint them black.
    cairo_surface_t* back = host.RenderBackBuffer();
    cairo_t* cr = cairo_create(back);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (const CRect& rc : {CRect(8, 8, 10, 32), CRect(30, 8, 32, 32), CRect(10, 8, 30, 10), CRect(10, 30, 30, 32)}) {
        cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold drawing back, so the surface is flushed before its pixels are read.
    cairo_surface_flush(back);
    clock->Advance(100);
    EXPECT_EQ(Px(20, 20), Opaque(1));  // the next frame is drawn
    // One pixel beyond each edge: the player covers 10 to 29 both ways, so 9 and 30 are already
    // outside.
    for (const CPoint& pt : {CPoint(9, 20), CPoint(30, 20), CPoint(20, 9), CPoint(20, 30)}) {
        EXPECT_EQ(Px(pt.x, pt.y), 0xFFFFFFFFu) << pt.x << "," << pt.y;
    }
}

TEST_F(GifPlayerTest, AContentSizedPlayerTakesTheFrameSize) {
    // This player has no size in the layout, so the 4 x 4 frames set it: from 50,10 to 54,14.
    EXPECT_EQ(host.FindChildByName(L"sized")->GetWindowRect(), CRect(50, 10, 54, 14));
}

TEST_F(GifPlayerTest, AHiddenPlayerStopsOnItsFrameAndPlaysOnWhenShownAgain) {
    // Both rounds use the same player. The first hides it on frame 1 and leaves it on frame 2; in
    // the second, the 100 ms advance outlasts that frame's 50 ms, so it is hidden on frame 0.
    for (const wchar_t* hidden : {L"gif", L"box"}) {
        SCOPED_TRACE(hidden);
        SWindow* w = host.FindChildByName(hidden);
        clock->Advance(100);
        const int frame = player->GetCurrentFrame();
        w->SetVisible(FALSE);
        win32::PumpPending();
        clock->Advance(1000);
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_EQ(player->GetCurrentFrame(), frame);

        w->SetVisible(TRUE);
        win32::PumpPending();  // the relayout that shows it
        EXPECT_TRUE(player->IsPlaying());
        clock->Advance(player->GetAniSkin()->GetFrameDelay(frame));
        EXPECT_EQ(player->GetCurrentFrame(), (frame + 1) % 3);
    }
}

// A hidden host window (the busy mask between its uses) shows nothing: its players keep no
// timer, so an idle program is not woken for frames nobody sees.
TEST_F(GifPlayerTest, AHiddenHostStopsItsPlayersUntilShownAgain) {
    clock->Advance(100);
    const int frame = player->GetCurrentFrame();
    host.ShowWindow(SW_HIDE);
    win32::PumpPending();
    EXPECT_FALSE(player->IsPlaying());
    // A player still running would go through two 350 ms loops and 300 ms more, ending on frame 0
    // instead of 1.
    clock->Advance(1000);
    EXPECT_EQ(player->GetCurrentFrame(), frame);

    host.ShowWindow(SW_SHOWNOACTIVATE);
    win32::PumpPending();
    EXPECT_TRUE(player->IsPlaying());
    clock->Advance(player->GetAniSkin()->GetFrameDelay(frame));
    EXPECT_EQ(player->GetCurrentFrame(), (frame + 1) % 3);
}

TEST_F(GifPlayerTest, ChangingTheSkinStartsItAtItsFirstFrame) {
    clock->Advance(100);
    ASSERT_EQ(player->GetCurrentFrame(), 1);
    EXPECT_EQ(player->SetAttribute(L"skin", L"still"), S_OK);
    EXPECT_EQ(player->GetCurrentFrame(), 0);
    EXPECT_FALSE(player->IsPlaying());  // one frame: nothing to play
    clock->Advance(500);
    EXPECT_EQ(Px(20, 20), Opaque(3));

    EXPECT_EQ(player->SetAttribute(L"skin", L"broken"), S_OK);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(Px(20, 20), 0xFF000000u);
    EXPECT_TRUE(kit.LogContains(L"gif:missing"));

    EXPECT_EQ(player->SetAttribute(L"skin", L"anim"), S_OK);
    EXPECT_TRUE(player->IsPlaying());
    // Exactly the first frame's delay, so reaching frame 1 shows that the skin began again at
    // frame 0.
    clock->Advance(100);
    EXPECT_EQ(player->GetCurrentFrame(), 1);
}
