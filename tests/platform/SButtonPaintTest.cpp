#include "SButton.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::InkBounds;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

const COLORREF kFace = RGBA(0x30, 0x90, 0x50, 0xFF);
const COLORREF kFaceText = RGBA(0x10, 0x10, 0x10, 0xFF);

// Three 100 x 30 buttons with 16-pixel side padding: a skinned one, one the kit draws, and a
// skinned one with a 5-pixel margin.
const char kButtonPaintLayout[] =
    "<SOUI width='360' height='100'><root colorBkgnd='#FFFFFF'>"
    "<button name='skinned' pos='10,10' size='100,30' padding='16,0,16,0' skin='face' colorText='#101010'>前往官网"
    "</button>"
    "<button name='drawn' pos='120,10' size='100,30' padding='16,0,16,0'>取消</button>"
    "<button name='margined' pos='230,10' size='100,30' margin='5,5,5,5' padding='16,0,16,0' skin='face'/>"
    "<check name='chk' pos='10,60' size='100,20' colorText='#101010'>保存</check>"
    "</root></SOUI>";

class ButtonPaintTest : public ::testing::Test {
protected:
    ButtonPaintTest() {
        paint_test::WriteSolidSkinLayout(kit, "btn", "face", CSize(8, 8), kFace, kButtonPaintLayout);
        EXPECT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 360, 100), nullptr);
        host.ShowWindow(SW_SHOWNORMAL);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    SWindow* Find(const wchar_t* name) { return host.FindChildByName(name); }
    // Pixels of `color` on the outline one to three pixels inside `rc`.
    int CountOnRing(const CRect& rc, COLORREF color) {
        cairo_surface_t* s = host.RenderBackBuffer();
        int n = 0;
        for (int inset = 1; inset <= 4; ++inset) {
            CRect r = rc;
            r.DeflateRect(inset, inset, inset, inset);
            for (int x = r.left; x < r.right; ++x) {
                n += SBitmap::GetPixel(s, x, r.top) == ToPixel(color);
                n += SBitmap::GetPixel(s, x, r.bottom - 1) == ToPixel(color);
            }
        }
        return n;
    }

    KitTestApp kit;
    SHostWnd host{L"LAYOUT:btn"};
};

}  // namespace

TEST_F(ButtonPaintTest, TheFaceFillsTheWidgetAndOnlyTheTextKeepsThePadding) {
    const struct {
        const wchar_t* name;
        uint32_t face;
        CRect faceRect;
    } kCases[] = {
        {L"skinned", ToPixel(kFace), CRect(10, 10, 110, 40)},
        {L"drawn", ToPixel(SButton::kAccentColor), CRect(120, 10, 220, 40)},
        {L"margined", ToPixel(kFace), CRect(235, 15, 325, 35)},  // the margin stays outside the face
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        const CRect face = InkBounds(host.RenderBackBuffer(), Find(c.name)->GetWindowRect(),
                                     [&c](uint32_t p) { return p == c.face; });
        EXPECT_EQ(face, c.faceRect);
    }
    // The text stays inside the padding, centred in the face.
    const CRect client = Find(L"skinned")->GetClientRect();
    EXPECT_EQ(client, CRect(26, 10, 94, 40));
    const CRect text = InkBounds(host.RenderBackBuffer(), CRect(10, 10, 110, 40),
                                 [](uint32_t p) { return p == ToPixel(kFaceText); });
    ASSERT_FALSE(text.IsRectEmpty());
    EXPECT_GE(text.left, client.left);
    EXPECT_LE(text.right, client.right);
    EXPECT_NEAR((text.left + text.right) / 2, 60, 2);
}

TEST_F(ButtonPaintTest, TabShowsADottedFocusRectangleUntilTheNextClick) {
    SWindow* skinned = Find(L"skinned");
    SWindow* drawn = Find(L"drawn");
    const COLORREF white = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
    const int drawnBaseline = CountOnRing(drawn->GetWindowRect(), white);  // the background at its round corners
    skinned->SetFocus();
    // Focused by the program, the keyboard not used yet: nothing drawn.
    EXPECT_FALSE(host.IsFocusCueShown());
    EXPECT_EQ(CountOnRing(skinned->GetWindowRect(), kFaceText), 0);
    for (int i = 0; i < 4; ++i) KitTestApp::PressKey(host.GetHwnd(), VK_TAB);  // round the four to "skinned"
    ASSERT_TRUE(skinned->IsFocused());
    EXPECT_TRUE(host.IsFocusCueShown());
    // Dotted, three pixels inside the face, in the text's colour: every other pixel of its
    // 94-pixel top and bottom rows.
    EXPECT_NEAR(CountOnRing(skinned->GetWindowRect(), kFaceText), 94, 4);
    // The kit's face shows it in white, like its text.
    KitTestApp::PressKey(host.GetHwnd(), VK_TAB);
    ASSERT_TRUE(drawn->IsFocused());
    EXPECT_NEAR(CountOnRing(drawn->GetWindowRect(), white) - drawnBaseline, 94, 4);
    EXPECT_EQ(CountOnRing(skinned->GetWindowRect(), kFaceText), 0);
    // A click hides the cues again.
    KitTestApp::Click(host.GetHwnd(), 40, 25);
    EXPECT_TRUE(skinned->IsFocused());
    EXPECT_FALSE(host.IsFocusCueShown());
    EXPECT_EQ(CountOnRing(skinned->GetWindowRect(), kFaceText), 0);
}

TEST_F(ButtonPaintTest, AFocusedCheckBoxFramesItsTextUnlessDrawFocusRectIsZero) {
    SWindow* chk = Find(L"chk");
    const auto inked = [&] {
        const CRect rc = chk->GetWindowRect();
        cairo_surface_t* s = host.RenderBackBuffer();
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) n += SBitmap::GetPixel(s, x, y) == ToPixel(kFaceText);
        }
        return n;
    };
    const int unfocused = inked();
    Find(L"margined")->SetFocus();
    KitTestApp::PressKey(host.GetHwnd(), VK_TAB);
    ASSERT_TRUE(chk->IsFocused());
    const int focused = inked();
    EXPECT_GT(focused - unfocused, 20);
    // The frame surrounds the text, right of the mark.
    const CRect frame = InkBounds(host.RenderBackBuffer(), chk->GetWindowRect(),
                                  [](uint32_t p) { return p == ToPixel(kFaceText); });
    EXPECT_GE(frame.left, chk->GetWindowRect().left + 12 + 2);
    chk->SetAttribute(L"drawFocusRect", L"0");
    EXPECT_EQ(inked(), unfocused);
}
