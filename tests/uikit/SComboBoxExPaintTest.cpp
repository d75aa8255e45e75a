/*
 * Checks what the combo paints by reading single pixels of a host's back buffer. The first fixture
 * gives the drop button and the icons a skin of four plain colours, so that one pixel tells which
 * frame was drawn; the second uses no button skin and no list colours, which brings out the
 * built-in arrow, popup frame and highlight. The tests change the combo's state and then fetch the
 * back buffer again, so every check sees the new painting.
 */
#include "SComboBoxEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::InkBounds;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// Four 10 x 10 frames, one colour each.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x20 + i * 0x40), 0xB0, 0x40, 0xFF); }

// A 160 x 30 combo at (0, 0) with a 10 x 10 drop button and icons from the same four frames.
class ComboBoxExPaintTest : public ::testing::Test {
protected:
    ComboBoxExPaintTest() {
        RegisterWidgetFactories(kit.app());
        // The definition names the skin `four` and points to the image written next. Both are in
        // place before InitUiDef loads them, and the layout from Open then uses the skin by its
        // name.
        kit.WriteRes("uidef", "cb.xml", "<uidef><skin><imglist name='four' src='img:four' states='4'/></skin></uidef>");
        kit.WriteRes("img", "four.png", PaintPng(40, 10, [](SRenderTarget& rt) {
                         // The strip of 40 x 10 holds one frame per state. Only red differs: 0x20,
                         // 0x60, 0xA0 and 0xE0 for frames 0 to 3.
                         for (int i = 0; i < 4; ++i) rt.FillRect(CRect(i * 10, 0, i * 10 + 10, 10), Frame(i));
                     }));
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:cb"));
    }
    // Creates the host with `attrs` added to the combo's own attributes. The first item shows icon
    // 2, the second has the index -1 and so no icon.
    void Open(const std::string& attrs) {
        kit.WriteRes("layout", "cb.xml",
                     "<SOUI width='200' height='60'><root colorBkgnd='#FFFFFF'>"
                     "<comboboxEx name='cb' pos='0,0' size='160,30' colorText='#000000' btnSkin='four' " +
                         attrs +
                         "><listStyle iconSkin='four'/><items><item text='abc' icon='2'/><item text='none' icon='-1'/>"
                         "</items></comboboxEx></root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:cb");
        ASSERT_NE(host->Create(nullptr, WS_POPUP, 0, 0, 0, 200, 60), nullptr);
        combo = host->FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(combo, nullptr);
    }
    // The combo sits at (0, 0), so host coordinates are also box coordinates.
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }
    CRect TextInk() {
        // Counts pure black only, which leaves out the softened edges of letters and the coloured
        // icon. The area stops at 150, where the drop button begins.
        return InkBounds(host->RenderBackBuffer(), CRect(0, 0, 150, 30), [](uint32_t p) { return p == 0xFF000000u; });
    }

    testing_support::KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SComboBoxEx* combo = nullptr;
};

}  // namespace

TEST_F(ComboBoxExPaintTest, TheBoxShowsTheSelectedItemsIconThenItsText) {
    Open("curSel='0' x-offset='4'");
    EXPECT_EQ(Px(5, 15), ToPixel(Frame(2)));  // icon 2 at the left, centred: 10..20
    // The icon is 10 high in a box of 30, so (5, 5) lies above it and shows the white background.
    EXPECT_EQ(Px(5, 5), 0xFFFFFFFFu);
    const CRect ink = TextInk();
    // The text starts after the icon's 10 pixels and the x-offset of 4. Up to two more pixels are
    // allowed, since a letter's ink need not begin at its origin.
    EXPECT_GE(ink.left, 10 + 4);
    EXPECT_LT(ink.left, 10 + 4 + 3);
    combo->SetCurSel(1);  // no icon index: no icon, the text keeps its place
    EXPECT_EQ(Px(5, 15), 0xFFFFFFFFu);
    EXPECT_EQ(TextInk().left, ink.left);
}

TEST_F(ComboBoxExPaintTest, TheDropButtonShowsItsState) {
    Open("");
    const CRect btn = combo->GetDropBtnRect();
    // The button takes the frame's size: 160 - 10 = 150 at the right edge, and (30 - 10) / 2 = 10
    // from the top.
    EXPECT_EQ(btn, CRect(150, 10, 160, 20));
    const CPoint mid = btn.CenterPoint();
    // The frames are used in this order: 0 at rest, 1 under the pointer, 2 while the popup is
    // open, 3 when disabled. The steps below take the same button through all four.
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(0)));
    testing_support::KitTestApp::PostMouse(host->GetHwnd(), WM_MOUSEMOVE, mid.x, mid.y);
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(1)));
    combo->DropDown();
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(2)));
    combo->CloseUp();
    // The popup is closed first, so that the disabled frame is checked on a closed box.
    combo->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(Px(mid.x, mid.y), ToPixel(Frame(3)));
}

namespace {

// A combo like the program's: no button skin, no list colours, three items, the second current.
class StockComboPaintTest : public ::testing::Test {
protected:
    StockComboPaintTest() {
        RegisterWidgetFactories(kit.app());
        kit.WriteRes("layout", "cb.xml",
                     "<SOUI width='200' height='60'><root colorBkgnd='#FFFFFF'>"
                     "<comboboxEx name='cb' pos='0,0' size='160,30' colorText='#000000' curSel='1'>"
                     "<listStyle itemHeight='24'/><items><item text='one'/><item text='two'/><item text='three'/>"
                     "</items></comboboxEx></root></SOUI>");
        EXPECT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 200, 60), nullptr);
        host.ShowWindow(SW_SHOWNORMAL);
        combo = host.FindChildByName2<SComboBoxEx>(L"cb");
    }
    // Pixels in `area` of `host` that are neither white nor `except`.
    static int Inked(SHostWnd& h, const CRect& area, uint32_t except = 0xFFFFFFFFu) {
        // The left and top edges of `area` are included, the right and bottom ones are not. With
        // the default `except` only white is left out; passing the highlight colour leaves just
        // the text of a selected row.
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const uint32_t p = SBitmap::GetPixel(h.RenderBackBuffer(), x, y);
                n += p != 0xFFFFFFFFu && p != except;
            }
        }
        return n;
    }

    testing_support::KitTestApp kit;
    SHostWnd host{L"LAYOUT:cb"};
    SComboBoxEx* combo = nullptr;
};

}  // namespace

TEST_F(StockComboPaintTest, WithoutAButtonSkinTheBoxDrawsADownArrowThatFollowsTheState) {
    ASSERT_NE(combo, nullptr);
    const CRect btn = combo->GetDropBtnRect();
    // With no skin to give a size, the button is a square of the box's height: 160 - 30 = 130.
    EXPECT_EQ(btn, CRect(130, 0, 160, 30));
    // A chevron about 9 x 5 around the button's centre, nothing else in the button.
    const CRect ink = InkBounds(host.RenderBackBuffer(), btn, [](uint32_t p) { return p != 0xFFFFFFFFu; });
    // The tolerance of 2 allows for the width of the stroke and its softened edges. The centre is
    // checked more strictly: 130 + 15 = 145 across and 15 down.
    EXPECT_NEAR(ink.Width(), 11, 2);
    EXPECT_NEAR(ink.Height(), 7, 2);
    EXPECT_NEAR(ink.CenterPoint().x, 145, 1);
    EXPECT_NEAR(ink.CenterPoint().y, 15, 1);
    // This point is near the tip of the arrow, which points down from the button's centre at y =
    // 15, so it is inked in either state.
    const uint32_t normal = SBitmap::GetPixel(host.RenderBackBuffer(), 145, 17);
    EXPECT_NE(normal, 0xFFFFFFFFu);
    testing_support::KitTestApp::PostMouse(host.GetHwnd(), WM_MOUSEMOVE, 145, 15);
    EXPECT_NE(SBitmap::GetPixel(host.RenderBackBuffer(), 145, 17), normal);  // hovered: the accent
}

TEST_F(StockComboPaintTest, TheOpenPopupHasAFramePaddingAndTheCurrentItemHighlighted) {
    ASSERT_NE(combo, nullptr);
    combo->DropDown();
    ASSERT_TRUE(combo->IsDropped());
    // The reference, and the surface taken from it below, are meant for the time the popup is
    // open; nothing uses them after CloseUp.
    SHostWnd& popup = *combo->GetDropDownWnd();
    RECT rc{};
    popup.GetWindowRect(&rc);
    // Three items of 24, a one-pixel border and four pixels above and below them.
    EXPECT_EQ(rc.bottom - rc.top, 3 * 24 + 2 * (1 + 4));
    // No margins are set on this list, so the popup is exactly as wide as the box.
    EXPECT_EQ(rc.right - rc.left, 160);
    cairo_surface_t* s = popup.RenderBackBuffer();
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    // One point of the left edge gives the border's colour; the middles of the other three edges
    // must match it. The colour itself is not fixed here, only that it is not white.
    const uint32_t border = SBitmap::GetPixel(s, 0, h / 2);
    EXPECT_NE(border, 0xFFFFFFFFu);
    for (const CPoint& p : {CPoint(w - 1, h / 2), CPoint(w / 2, 0), CPoint(w / 2, h - 1)}) {
        EXPECT_EQ(SBitmap::GetPixel(s, p.x, p.y), border) << p.x << "," << p.y;
    }
    // (3, 3) is inside the border of 1 but still within the padding of 4.
    EXPECT_EQ(SBitmap::GetPixel(s, 3, 3), 0xFFFFFFFFu);  // the padding above the items
    const CRect item = combo->GetListBox()->GetItemRect(1);
    EXPECT_EQ(item.top, 1 + 4 + 24);  // below the border and the padding
    // The current item's row is highlighted from edge to edge, the others are not.
    EXPECT_EQ(SBitmap::GetPixel(s, item.left + 1, item.top + 2), ToPixel(SListBox::kDefaultSelBkgnd));
    // The opposite corner of the row: together with the check above it shows that the highlight
    // fills the row's whole width and height.
    EXPECT_EQ(SBitmap::GetPixel(s, item.right - 2, item.bottom - 2), ToPixel(SListBox::kDefaultSelBkgnd));
    // Two pixels above the row lies the first item, two pixels below it the third; both keep the
    // white background.
    EXPECT_EQ(SBitmap::GetPixel(s, item.left + 1, item.top - 2), 0xFFFFFFFFu);
    EXPECT_EQ(SBitmap::GetPixel(s, item.left + 1, item.bottom + 2), 0xFFFFFFFFu);
    // The items' text sits inside the frame.
    EXPECT_GT(Inked(popup, CRect(1, item.top, w - 1, item.bottom), ToPixel(SListBox::kDefaultSelBkgnd)), 0);
    combo->CloseUp();
}
