/*
 * Drives a listbox inside a host window and checks its items, selection, scroll position and
 * events. The fixture fills the list and hangs two handlers on it that write to one shared log, so
 * a test can compare the order of events. The first handler also copies the cancel flag into the
 * event, so a test sets that flag before it sends input. Keys go straight to the list, while mouse
 * input is posted to the host, which has to find the list by position.
 */
#include "SListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "SEventSlot.h"
#include "SHostWnd.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// Six rows of 20 pixels in a 60-pixel high list: three show at a time.
class ListBoxTest : public ::testing::Test {
protected:
    ListBoxTest() {
        kit.WriteRes("layout", "main.xml",
                     "<SOUI width='200' height='100'><root>"
                     "<listbox name='lb' pos='0,0' size='100,60' itemHeight='20' sbWidth='10'/>"
                     "</root></SOUI>");
        EXPECT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 200, 100), nullptr);
        list = host.FindChildByName2<SListBox>(L"lb");
        // Row i carries image i and data 10 + i, so row 2 must give image 2 and data 12; different
        // values show up a mix-up of the two.
        for (int i = 0; i < 6; ++i) list->AddString(SStringW(L"row " + std::to_wstring(i)), i, 10 + i);
        list->SubscribeEvent(EVT_LB_SELCHANGING, FunctorSlot([this](EventArgs* e) {
                                 auto* evt = static_cast<EventLBSelChanging*>(e);
                                 log.push_back("changing " + std::to_string(evt->nOldSel) + "->" + std::to_string(evt->nNewSel));
                                 // The list reads the veto back from the event once the handler
                                 // has returned, so it has to be written here.
                                 evt->bCancel = cancel;
                                 return true;
                             }));
        list->SubscribeEvent(EVT_LB_SELCHANGED, FunctorSlot([this](EventArgs* e) {
                                 auto* evt = static_cast<EventLBSelChanged*>(e);
                                 // Logging the current selection here proves that it is already
                                 // the new one when this event arrives.
                                 log.push_back("changed " + std::to_string(evt->nOldSel) + "->" + std::to_string(evt->nNewSel) +
                                               " cur " + std::to_string(list->GetCurSel()));
                                 return true;
                             }));
    }

    KitTestApp kit;
    SHostWnd host{L"LAYOUT:main"};
    SListBox* list = nullptr;
    std::vector<std::string> log;
    bool cancel = false;
};

}  // namespace

TEST_F(ListBoxTest, ItemsKeepTextImageAndDataAndTheSelectionFollowsInsertAndDelete) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 6);
    EXPECT_EQ(list->GetText(2), L"row 2");
    EXPECT_EQ(list->GetItemImage(2), 2);
    EXPECT_EQ(list->GetItemData(2), 12);
    EXPECT_EQ(list->GetText(6), L"");
    EXPECT_TRUE(list->SetCurSel(3));
    // Valid values run from -1 to 5: six items give a last index of 5, and -1 clears the
    // selection.
    EXPECT_FALSE(list->SetCurSel(6));
    EXPECT_FALSE(list->SetCurSel(-2));
    EXPECT_TRUE(log.empty());  // quiet without notification
    EXPECT_TRUE(list->SetItemTip(2, L"row 2, whole"));
    EXPECT_FALSE(list->SetItemTip(6, L"none"));
    EXPECT_EQ(list->InsertString(0, L"new"), 0);
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_EQ(list->GetItemTip(3), L"row 2, whole");  // the tip moves with its item
    EXPECT_EQ(list->GetItemTip(0), L"");
    // Index 4 is the selected item, and deleting it leaves no selection instead of passing it to a
    // neighbour.
    EXPECT_TRUE(list->DeleteString(4));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_FALSE(list->DeleteString(9));
    EXPECT_TRUE(list->IsClass(L"scrollview"));
}

TEST_F(ListBoxTest, KeysMoveTheSelectionWithEventsAndScrollItIntoView) {
    ASSERT_NE(list, nullptr);
    // Results when starting from row 1 at scroll 0. A page is three rows, so VK_NEXT goes to 4,
    // whose bottom edge at 100 needs a scroll of 100 - 60 = 40. VK_PRIOR would reach -2 and stops
    // at 0. VK_END needs 120 - 60 = 60, the largest scroll.
    const struct {
        UINT key;
        int sel;
        int scroll;
    } kCases[] = {{VK_DOWN, 2, 0}, {VK_UP, 0, 0}, {VK_NEXT, 4, 40}, {VK_PRIOR, 0, 0}, {VK_END, 5, 60}, {VK_HOME, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        list->SetCurSel(1);
        list->SetScrollPos(TRUE, 0);
        log.clear();
        list->SSendMessage(WM_KEYDOWN, c.key);
        EXPECT_EQ(list->GetCurSel(), c.sel);
        EXPECT_EQ(list->GetScrollPos(TRUE), c.scroll);
        const std::vector<std::string> want = {"changing 1->" + std::to_string(c.sel),
                                               "changed 1->" + std::to_string(c.sel) + " cur " + std::to_string(c.sel)};
        EXPECT_EQ(log, want);
    }
    log.clear();
    list->SetCurSel(5);
    list->SSendMessage(WM_KEYDOWN, VK_DOWN);  // already last: nothing to announce
    EXPECT_TRUE(log.empty());
}

TEST_F(ListBoxTest, ACancelledChangeKeepsTheSelection) {
    ASSERT_NE(list, nullptr);
    list->SetCurSel(1);
    cancel = true;
    list->SSendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1);
    // The veto stops the sequence after the first event: no changed entry follows.
    EXPECT_EQ(log, std::vector<std::string>{"changing 1->2"});
}

TEST_F(ListBoxTest, PressSelectsOrWithHotTrackTheReleaseDoes) {
    ASSERT_NE(list, nullptr);
    // y = 50 is on row 2, which covers 40 to 59. Without hotTrack the press selects it; with
    // hotTrack the press leaves -1 and the release selects.
    const struct {
        bool hotTrack;
        int afterPress;
        int afterRelease;
    } kCases[] = {{false, 2, 2}, {true, -1, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hotTrack);
        // The second case expects -1 after the press, so the selection left by the first has to be
        // cleared.
        list->SetCurSel(-1);
        list->SetAttribute(L"hotTrack", c.hotTrack ? L"1" : L"0");
        KitTestApp::PostMouse(host.GetHwnd(), WM_MOUSEMOVE, 30, 50);
        EXPECT_EQ(list->GetHoverItem(), 2);
        KitTestApp::PostMouse(host.GetHwnd(), WM_LBUTTONDOWN, 30, 50, MK_LBUTTON);
        EXPECT_EQ(list->GetCurSel(), c.afterPress);
        KitTestApp::PostMouse(host.GetHwnd(), WM_LBUTTONUP, 30, 50);
        EXPECT_EQ(list->GetCurSel(), c.afterRelease);
    }
}

TEST_F(ListBoxTest, HitTestFollowsTheScrollPositionAndSkipsTheBar) {
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->HasScrollBar(TRUE));
    // The row is (scroll + y) / 20: scroll 30 and y 15 give 45, row 2. x = 95 lies on the bar,
    // which takes 90 to 99, and y = 70 is below the list.
    const struct {
        int scroll;
        CPoint pt;
        int item;
    } kCases[] = {{0, {5, 5}, 0},   {0, {5, 59}, 2},  {30, {5, 5}, 1}, {30, {5, 15}, 2},
                  {60, {5, 59}, 5}, {0, {95, 5}, -1}, {0, {5, 70}, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.scroll << " " << c.pt.x << "," << c.pt.y);
        list->SetScrollPos(TRUE, c.scroll);
        EXPECT_EQ(list->HitTest(c.pt), c.item);
    }
}

TEST_F(ListBoxTest, PressesOnTheBarScrollWithoutSelectingAlsoWithHotTrack) {
    ASSERT_NE(list, nullptr);
    list->SetAttribute(L"hotTrack", L"1");
    list->SetCurSel(0);
    log.clear();
    const CRect rail = list->GetScrollBarPartRect(TRUE, SB_PAGEDOWN);
    ASSERT_FALSE(rail.IsRectEmpty());
    const CPoint pt = rail.CenterPoint();
    KitTestApp::PostMouse(host.GetHwnd(), WM_MOUSEMOVE, pt.x, pt.y);
    KitTestApp::PostMouse(host.GetHwnd(), WM_LBUTTONDOWN, pt.x, pt.y, MK_LBUTTON);
    // With hotTrack the release is what selects a row, so this is the step that must not reach the
    // rows.
    KitTestApp::PostMouse(host.GetHwnd(), WM_LBUTTONUP, pt.x, pt.y);
    EXPECT_GT(list->GetScrollPos(TRUE), 0);
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_TRUE(log.empty());
}
