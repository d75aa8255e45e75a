/*
 * Tests a header control by driving two headers from one XML layout through posted mouse messages
 * and direct calls. The fixture builds the window, looks both headers up by name and subscribes
 * slots that turn their events into strings in one shared log. Tests then compare that log, the
 * column geometry or back buffer pixels with expected values. Coordinates are host window pixels,
 * so a column's x includes the header's left edge at 10.
 */
#include "SHeaderCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// Columns 60, 40 and 80 px wide from x = 10; the header is 20 px high at y = 10.
const char kHeaderCtrlLayout[] =
    "<SOUI name='hdr' width='300' height='100'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<header name='hdr' pos='10,10' size='250,20' minItemWidth='15'>"
    "<items><item width='60'> a </item><item width='40' userData='7' sortFlag='1'>b</item>"
    "<item width='80'>c</item></items>"
    "</header>"
    "<header name='fixed' pos='10,50' size='250,20' fixWidth='1' itemSwapEnable='0' sortHeader='0'>"
    "<items><item width='60'>a</item><item width='40'>b</item></items>"
    "</header>"
    "</root>"
    "</SOUI>";

class HeaderCtrlTest : public ::testing::Test {
protected:
    // The layout must be written before Create, because the host refers to it by name as
    // LAYOUT:hdr and the headers are looked up in the tree it yields.
    HeaderCtrlTest() {
        kit.WriteRes("layout", "hdr.xml", kHeaderCtrlLayout);
        EXPECT_NE(host.Create(), nullptr);
        hdr = host.FindChildByName2<SHeaderCtrl>(L"hdr");
        fixed = host.FindChildByName2<SHeaderCtrl>(L"fixed");
        for (SHeaderCtrl* h : {hdr, fixed}) Record(h);
    }
    void Record(SHeaderCtrl* h) {
        // Copied into the click slot by value, since the slot runs long after this call has
        // returned. Click entries carry the header name because both headers write to the same
        // log.
        const std::wstring who = h->GetName().c_str();
        h->SubscribeEvent(EventHeaderClick::EventID, FunctorSlot([this, who](EventArgs* e) {
                              log.push_back(who + L" click " + std::to_wstring(static_cast<EventHeaderClick*>(e)->iItem));
                              return true;
                          }));
        h->SubscribeEvent(EventHeaderItemChanging::EventID, FunctorSlot([this](EventArgs* e) {
                              auto* evt = static_cast<EventHeaderItemChanging*>(e);
                              log.push_back(L"changing " + std::to_wstring(evt->iItem) + L" " + std::to_wstring(evt->nWidth));
                              return true;
                          }));
        h->SubscribeEvent(EventHeaderItemChanged::EventID, FunctorSlot([this](EventArgs* e) {
                              auto* evt = static_cast<EventHeaderItemChanged*>(e);
                              log.push_back(L"changed " + std::to_wstring(evt->iItem) + L" " + std::to_wstring(evt->nWidth));
                              return true;
                          }));
        h->SubscribeEvent(EventHeaderItemSwap::EventID, FunctorSlot([this](EventArgs* e) {
                              auto* evt = static_cast<EventHeaderItemSwap*>(e);
                              log.push_back(L"swap " + std::to_wstring(evt->iOldIndex) + L" " + std::to_wstring(evt->iNewIndex));
                              return true;
                          }));
    }
    // Presses at x0, moves through the midpoint to x1 and releases there. The halfway move means a
    // resize can announce intermediate widths, so tests should not count the changing entries.
    // Every step keeps the same y.
    void Drag(int x0, int y, int x1) {
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, x0, y);
        KitTestApp::PostMouse(host, WM_LBUTTONDOWN, x0, y, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, (x0 + x1) / 2, y, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, x1, y, MK_LBUTTON);
        KitTestApp::PostMouse(host, WM_LBUTTONUP, x1, y);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    // Declared before host so that it is constructed first and destroyed last, as members follow
    // declaration order.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:hdr"};
    SHeaderCtrl* hdr = nullptr;
    SHeaderCtrl* fixed = nullptr;
    std::vector<std::wstring> log;
};

}  // namespace

TEST_F(HeaderCtrlTest, ItemsComeFromTheLayoutWithTrimmedTextDataAndSortFlag) {
    ASSERT_NE(hdr, nullptr);
    ASSERT_EQ(hdr->GetItemCount(), 3);
    EXPECT_EQ(hdr->GetItem(0)->strText, L"a");
    EXPECT_EQ(hdr->GetItemData(1), 7);
    EXPECT_EQ(hdr->GetItemSort(1), ST_UP);
    EXPECT_EQ(hdr->GetTotalWidth(), 180);
    EXPECT_TRUE(hdr->IsClass(L"header"));
    EXPECT_TRUE(hdr->IsClass(L"window"));
}

TEST_F(HeaderCtrlTest, HitTestsItemsAndDividersAlsoWhenScrolled) {
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->GetItemRect(1), CRect(70, 10, 110, 30));
    // With no scroll the columns end at x = 70, 110 and 190. A divider still reacts 2 px past its
    // edge (72) but not 3 px past it (73). Scrolling by 30 moves the edges to 40, 80 and 160, so x
    // = 160 lies past the last column yet still grabs divider 2.
    const struct {
        int scroll, x, item, divider;
    } kCases[] = {
        {0, 10, 0, -1},  {0, 69, 0, 0}, {0, 70, 1, 0}, {0, 72, 1, 0}, {0, 73, 1, -1},
        {0, 109, 1, 1},  {0, 150, 2, -1}, {0, 189, 2, 2},  {0, 195, -1, -1}, {0, 240, -1, -1},
        {30, 40, 1, 0},  {30, 10, 0, -1}, {30, 160, -1, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " x " << c.x);
        hdr->SetScrollOffset(c.scroll);
        EXPECT_EQ(hdr->HitTest(CPoint(c.x, 20)), c.item);
        EXPECT_EQ(hdr->HitTestDivider(CPoint(c.x, 20)), c.divider);
    }
    hdr->SetScrollOffset(0);
    EXPECT_EQ(hdr->HitTest(CPoint(20, 35)), -1);  // below the header
}

TEST_F(HeaderCtrlTest, DividerDragsResizeDownToTheMinimumWidthAndAnnounceIt) {
    ASSERT_NE(hdr, nullptr);
    // The rows build on each other, so their order matters. Column 0 goes 60 + 20 = 80, then 80 -
    // 80 = 0 is raised to minItemWidth 15, then 15 + 20 = 35. That puts the last edge at 10 + 35 +
    // 40 + 80 = 165, which x = 164 grabs, giving 80 + 41 = 121.
    const struct {
        int from, to, item, width;
    } kCases[] = {{70, 90, 0, 80}, {90, 10, 0, 15}, {25, 45, 0, 35}, {164, 205, 2, 121}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        log.clear();
        Drag(c.from, 20, c.to);
        EXPECT_EQ(hdr->GetItemWidth(c.item), c.width);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"changed " + std::to_wstring(c.item) + L" " + std::to_wstring(c.width));
        // rfind with position 0 is a prefix test; the width is left out because the first
        // announcement comes from partway through the drag.
        EXPECT_EQ(log.front().rfind(L"changing " + std::to_wstring(c.item), 0), 0u);
    }
    EXPECT_EQ(hdr->GetTotalWidth(), 35 + 40 + 121);
}

TEST_F(HeaderCtrlTest, SwapDragMovesAColumnToTheDropPlace) {
    ASSERT_NE(hdr, nullptr);
    Drag(30, 20, 150);  // column 0 onto the last place
    // Comparing the whole log also proves that a swap drag fires no click event.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"swap 0 2"}));
    EXPECT_EQ(hdr->GetItemOrder(0), 2);
    EXPECT_EQ(hdr->GetItemOrder(1), 0);
    EXPECT_EQ(hdr->GetItemOrder(2), 1);
    // GetItemRect takes the item index, not the screen place. Items 1 and 2 now fill 10 to 130, so
    // item 0 starts at 130.
    EXPECT_EQ(hdr->GetItemRect(0), CRect(130, 10, 190, 30));
    EXPECT_EQ(hdr->GetItemByOrder(0), 1);
    log.clear();
    Drag(150, 20, 20);  // back to the front
    EXPECT_EQ(log, (std::vector<std::wstring>{L"swap 2 0"}));
    EXPECT_EQ(hdr->GetItemRect(0), CRect(10, 10, 70, 30));
    EXPECT_EQ(hdr->GetItemRect(2), CRect(110, 10, 190, 30));
}

TEST_F(HeaderCtrlTest, AClickFiresTheClickEventOnlyWithSortHeader) {
    ASSERT_NE(fixed, nullptr);
    KitTestApp::Click(host, 80, 20);
    KitTestApp::Click(host, 20, 60);
    // The second click lands on the first column of the header with sortHeader='0' and adds
    // nothing.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"hdr click 1"}));
    // fixWidth: no resize; swap off: no reorder.
    Drag(70, 60, 100);
    Drag(30, 60, 90);
    EXPECT_EQ(fixed->GetItemWidth(0), 60);
    EXPECT_EQ(fixed->GetItemOrder(0), 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(HeaderCtrlTest, InsertAndDeleteKeepTheDisplayOrdersDense) {
    ASSERT_NE(hdr, nullptr);
    int relayouts = 0;
    // The comma expression counts the event and then returns true.
    hdr->SubscribeEvent(EventHeaderRelayout::EventID, FunctorSlot([&](EventArgs*) { return ++relayouts, true; }));
    EXPECT_EQ(hdr->InsertItem(1, L"x", 30), 1);
    EXPECT_EQ(hdr->GetItemOrder(1), 3);  // new items go last on screen
    EXPECT_TRUE(hdr->DeleteItem(0));
    EXPECT_FALSE(hdr->DeleteItem(5));
    for (int order = 0; order < hdr->GetItemCount(); ++order) EXPECT_GE(hdr->GetItemByOrder(order), 0);
    // Orders before the delete are 0, 3, 1, 2 by index. Removing item 0 shifts the indexes down
    // and closes the gap in the orders, leaving 2, 0, 1.
    EXPECT_EQ(hdr->GetItemOrder(0), 2);
    EXPECT_TRUE(hdr->SetItemVisible(1, false));
    EXPECT_TRUE(hdr->GetItemRect(1).IsRectEmpty());
    EXPECT_EQ(hdr->GetTotalWidth(), 30 + 80);
    // Insert, delete and hide each fire one relayout; the rejected DeleteItem(5) fires none.
    EXPECT_EQ(relayouts, 3);
}

TEST_F(HeaderCtrlTest, HoverAndPressedItemsAreDrawnInTheirColours) {
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(Px(40, 12), ToPixel(SHeaderCtrl::kNormalColor));
    // Column 0 covers x = 10 to 69, so the separator is drawn on its own last pixel.
    EXPECT_EQ(Px(69, 12), ToPixel(SHeaderCtrl::kLineColor));
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 90, 20);
    EXPECT_EQ(Px(100, 12), ToPixel(SHeaderCtrl::kHoverColor));
    EXPECT_EQ(Px(40, 12), ToPixel(SHeaderCtrl::kNormalColor));
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 90, 20, MK_LBUTTON);
    EXPECT_EQ(Px(100, 12), ToPixel(SHeaderCtrl::kPushColor));
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 90, 20);
    // The pointer is still over the column after the release, so it returns to the hover colour
    // rather than the normal one.
    EXPECT_EQ(Px(100, 12), ToPixel(SHeaderCtrl::kHoverColor));
    // x = 200 is inside the header, which reaches 260, but beyond the last column's end at 190, so
    // the white root background shows through.
    EXPECT_EQ(Px(200, 12), 0xFFFFFFFFu);  // past the columns
}
