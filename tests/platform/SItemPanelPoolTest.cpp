/*
 * Drives a pool that lends item panels to visible rows and takes them back when their rows leave
 * the view. Reset sets the number of view types; after that a layout pass is BeginPass with the
 * row range, Show for the rows in it, then EndPass. Tests compare panel pointers and a creation
 * counter between passes to tell reuse from new panels, and check what a returned panel gives up.
 */
#include "SItemPanelPool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SOUI;

namespace {

// Rows of 10 pixels from y = 0, 100 pixels wide.
class TenPixelRows : public IItemContainer {
public:
    void OnItemSetCapture(SItemPanel* /*pItem*/, BOOL /*bCapture*/) override {}
    BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const override {
        const int row = static_cast<int>(pItem->GetItemIndex());
        // A panel without a row has index -1 and so no rectangle; row 2 would give y 20 to 30.
        if (row < 0) return FALSE;
        rcItem = CRect(0, row * 10, 100, row * 10 + 10);
        return TRUE;
    }
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* /*pItem*/) override {}
};

class ItemPanelPoolTest : public ::testing::Test {
protected:
    // One layout pass showing rows [first, last], all of view type `type`.
    std::vector<SItemPanel*> ShowRows(int first, int last, int type = 0) {
        std::vector<SItemPanel*> shown;
        pool.BeginPass(first, last, -1);
        // A negative first row shows nothing, so ShowRows(-1, -1) is an empty pass that sends all
        // panels back.
        for (int r = first; r >= 0 && r <= last; ++r) shown.push_back(pool.Show(r, type));
        pool.EndPass(-1);
        return shown;
    }

    SWindow frame;
    TenPixelRows rows;
    int created = 0;
    // Declared last because it holds pointers to the frame and the rows, and its callback writes
    // the counter; it is therefore destroyed before them.
    SItemPanelPool pool{&frame, &rows, [this](SItemPanel& /*panel*/) { ++created; }};
};

}  // namespace

TEST_F(ItemPanelPoolTest, RowsStillShownKeepTheirPanelsAndNewRowsReusePooledOnes) {
    pool.Reset(1);
    const std::vector<SItemPanel*> first = ShowRows(0, 2);
    const std::vector<SItemPanel*> next = ShowRows(1, 3);
    EXPECT_EQ(next[0], first[1]);
    EXPECT_EQ(next[1], first[2]);
    EXPECT_EQ(next[2], first[0]) << "row 0's panel went back to the pool and came out for row 3";
    EXPECT_EQ(created, 3);
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Find(0), nullptr);
    EXPECT_EQ(pool.Find(3), first[0]);
    EXPECT_EQ(first[0]->GetItemIndex(), 3);
}

TEST_F(ItemPanelPoolTest, ViewTypesKeepTheirOwnPanelsAndTypesOutsideThePoolsAreClamped) {
    pool.Reset(2);
    pool.BeginPass(0, 1, -1);
    SItemPanel* type0 = pool.Show(0, 0);
    SItemPanel* type1 = pool.Show(1, 1);
    pool.EndPass(-1);
    pool.BeginPass(5, 6, -1);
    // Type 7 is clamped to 1, the last of the two types, and gets the panel that row 1 gave back.
    EXPECT_EQ(pool.Show(5, 7), type1);
    // Type 1 has no spare panel left, so a third one is created although the panel of type 0 is
    // idle.
    SItemPanel* fresh = pool.Show(6, 1);
    pool.EndPass(-1);
    EXPECT_NE(fresh, type0);
    EXPECT_EQ(created, 3);
    // Count includes the idle panel, while Visible holds just the two rows of this pass.
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Visible().size(), 2u);
}

TEST_F(ItemPanelPoolTest, ARecycledPanelIsHiddenPlainAndLetsGoOfFocusAndCapture) {
    pool.Reset(1);
    SItemPanel* panel = ShowRows(0, 0).front();
    auto* cell = new SWindow;
    panel->InsertChild(cell);
    panel->OnSetSwndFocus(cell->GetSwnd());
    panel->ModifyState(WndState_Check | WndState_Hover, 0);
    pool.SetCapture(panel, TRUE);
    ASSERT_EQ(pool.GetCapture(), panel);
    ShowRows(-1, -1);
    EXPECT_EQ(pool.GetCapture(), nullptr);
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(panel->GetItemIndex(), -1);
    EXPECT_EQ(panel->GetState() & (WndState_Check | WndState_Hover), 0u);
    EXPECT_EQ(panel->GetInnerFocus(), 0u);
    // The panel waits in the pool and still counts; Reset then drops it, so the pointer must not
    // be used afterwards.
    EXPECT_EQ(pool.Count(), 1);
    pool.Reset(1);
    EXPECT_EQ(pool.Count(), 0);
}

TEST_F(ItemPanelPoolTest, HitsAndForwardedMessagesUseTheRowRectangle) {
    pool.Reset(1);
    const std::vector<SItemPanel*> shown = ShowRows(0, 2);
    auto* cell = new SWindow;
    shown[2]->InsertChild(cell);
    // A panel's own coordinates start at 0,0 whatever its row. The row's place comes from the
    // container, so y 25 becomes 25 - 20 = 5.
    shown[2]->Move(CRect(0, 0, 100, 10));
    cell->Move(CRect(20, 0, 40, 10));
    CPoint inRow;
    EXPECT_EQ(pool.PanelAt(CPoint(5, 25), &inRow), shown[2]);
    EXPECT_EQ(inRow, CPoint(5, 5));
    EXPECT_EQ(pool.PanelAt(CPoint(5, 35)), nullptr);
    // Host point (30, 27) is (30, 7) in row 2's panel: over the cell.
    SItemPanelPool::Forward(shown[2], WM_MOUSEMOVE, 0, CPoint(30, 27));
    EXPECT_EQ(shown[2]->GetHover(), cell->GetSwnd());
}
