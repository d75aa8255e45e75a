/*
 * Checks when an edit paints its cue text and in which colour, by sampling one back buffer pixel
 * inside the first glyph box. The fixture writes the layout, creates the host and looks up the
 * edit; the tests then click, set text or set attributes and sample again. Hint, text and
 * background differ in colour, so one pixel tells which was painted.
 */
#include "SEdit.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// A single-line edit: its 12 px glyph boxes stand from y = 18 to 30, the first at x = 10.
const char kEditLayout[] =
    "<SOUI width='300' height='100'><root colorBkgnd='#FFFFFF'>"
    "<edit name='e' pos='10,10' size='200,30' cueText='请输入' font='size:12' colorText='#0000FF'/>"
    "<button name='other' pos='10,60' size='40,20'/>"
    "</root></SOUI>";
const CPoint kInFirstGlyph(12, 20);
using paint_test::kWhite;

class SEditTest : public ::testing::Test {
protected:
    SEditTest() {
        kit.WriteRes("layout", "edit.xml", kEditLayout);
        EXPECT_NE(host.Create(), nullptr);
        edit = host.FindChildByName2<SEdit>(L"e");
    }
    uint32_t Px(const CPoint& pt) { return SBitmap::GetPixel(host.RenderBackBuffer(), pt.x, pt.y); }

    // Declared before host, so it is built first and destroyed last.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:edit"};
    SEdit* edit = nullptr;
};

}  // namespace

TEST_F(SEditTest, TheHintShowsWhileEmptyAndUnfocused) {
    EXPECT_EQ(Px(kInFirstGlyph), ToPixel(SEdit::kDefaultCueColor));

    KitTestApp::Click(host, 100, 20);  // focus the edit
    ASSERT_TRUE(edit->IsFocused());
    EXPECT_EQ(Px(kInFirstGlyph), kWhite);

    // This point is in the button, which spans 10 to 50 by 60 to 80.
    KitTestApp::Click(host, 20, 65);  // and leave it
    EXPECT_EQ(Px(kInFirstGlyph), ToPixel(SEdit::kDefaultCueColor));

    edit->SetWindowText(L"确定");
    EXPECT_EQ(Px(kInFirstGlyph), ToPixel(RGBA(0, 0, 0xFF, 0xFF)));
    EXPECT_TRUE(edit->IsClass(L"richedit"));
}

TEST_F(SEditTest, TheHintColourIsTheLayoutsAndNeverEmpty) {
    // A rejected value must leave the old colour in place.
    EXPECT_EQ(edit->SetAttribute(L"cueColor", L""), E_FAIL);
    EXPECT_EQ(edit->GetCueColor(), SEdit::kDefaultCueColor);
    ASSERT_EQ(edit->SetAttribute(L"cueColor", L"#FF0000"), S_OK);
    EXPECT_EQ(Px(kInFirstGlyph), ToPixel(RGBA(0xFF, 0, 0, 0xFF)));
    EXPECT_EQ(edit->GetCueText(), L"请输入");
}
