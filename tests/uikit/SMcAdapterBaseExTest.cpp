/*
 * Runs selection, band, drag-and-drop and observer operations on an adapter of plain rows and
 * checks the resulting selection, row order and notification counts. The two table tests build a
 * fresh Rig for each case, write the starting selection straight into the list that GetSelection
 * returns, run one operation and compare. A selection is an ordered list: its last entry is where
 * a range starts, and entries that match no row, such as -1, may stand in it. Repainting is
 * counted apart from data changes, so a case also fails when the right selection comes with the
 * wrong number of repaints.
 */
#include "SMcAdapterBaseEx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "McRowsAdapter.h"

using SOUI::SelectionList;
using uikit_testing::McRowsAdapter;

namespace {

// Starts with one reference, held by whoever created it; an adapter adds its own on registration.
class CountingObserver : public SOUI::TObjRefImpl<SOUI::ILvDataSetObserver> {
public:
    void onChanged() override { ++changed; }
    void onInvalidated() override { ++invalidated; }
    void onItemChanged(int /*iItem*/) override { ++itemChanged; }
    int changed = 0;
    int invalidated = 0;
    int itemChanged = 0;
};

// An adapter of ten rows with an observer registered.
struct Rig {
    // After this the observer has two holders, the rig and the adapter, so the destructor gives up
    // only the rig's share of each object.
    Rig() : adapter(new McRowsAdapter(10)), observer(new CountingObserver) { adapter->registerDataSetObserver(observer); }
    ~Rig() {
        adapter->Release();
        observer->Release();
    }
    // A copy would release the same two pointers a second time.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    McRowsAdapter* adapter;
    CountingObserver* observer;
};

}  // namespace

TEST(SMcAdapterBaseExTest, SelectionOperationsBuildTheOrderedSelectionAndRepaintAsTold) {
    using Op = std::function<void(McRowsAdapter&)>;
    const struct {
        const char* what;
        // Put in place before the operation without a notification, so it adds nothing to the
        // repaint count.
        SelectionList start;
        Op op;
        // Compared in order. From {9, 1} a range to 3 starts at the last entry, 1, and replaces
        // the whole list with {1, 2, 3}; 9 is gone.
        SelectionList want;
        // Expected onInvalidated calls. Toggling and clearing expect none, while selecting a
        // single row or a range expects one.
        int repaints;
    } kCases[] = {
        {"toggle removes a selected row", {1, 3, 5}, [](McRowsAdapter& a) { a.ToggleSelect(3); }, {1, 5}, 0},
        {"toggle appends an unselected row", {1, 5}, [](McRowsAdapter& a) { a.ToggleSelect(3); }, {1, 5, 3}, 0},
        {"toggle removes only the first equal entry", {3, 4, 3}, [](McRowsAdapter& a) { a.ToggleSelect(3); }, {4, 3}, 0},
        {"range from the last entry down", {7}, [](McRowsAdapter& a) { a.SelectRangeFromLast(2); }, {7, 6, 5, 4, 3, 2}, 1},
        {"range from the most recent entry up", {9, 1}, [](McRowsAdapter& a) { a.SelectRangeFromLast(3); }, {1, 2, 3}, 1},
        {"range on an empty selection", {}, [](McRowsAdapter& a) { a.SelectRangeFromLast(2); }, {}, 0},
        {"range starts at the marker too", {-1}, [](McRowsAdapter& a) { a.SelectRangeFromLast(1); }, {-1, 0, 1}, 1},
        {"select only", {1, 2, 3}, [](McRowsAdapter& a) { a.SelectOnly(6); }, {6}, 1},
        {"select only none", {1, 2}, [](McRowsAdapter& a) { a.SelectOnly(-1); }, {-1}, 1},
        {"clear", {1, 2}, [](McRowsAdapter& a) { a.ClearSelection(); }, {}, 0},
        {"band from empty space onto the last row",
         {},
         [](McRowsAdapter& a) {
             // A band from no row starts at the last row, here 9, so extending to 9 selects just
             // that row. One repaint comes from each of the two calls.
             a.SetAnchor(-1);
             a.ExtendSelection(9);
         },
         {9},
         2},
        {"band from empty space past the last row",
         {},
         [](McRowsAdapter& a) {
             a.SetAnchor(-1);
             // The target is not clamped to the ten rows: 12 itself becomes the only entry.
             a.ExtendSelection(12);
         },
         {12},
         2},
        {"band from empty space below the rows up to row 4",
         {},
         [](McRowsAdapter& a) {
             a.SetAnchor(-1);
             // Walks up from row 9, which is why the expected list descends from 9 to 4.
             a.ExtendSelection(4);
         },
         {9, 8, 7, 6, 5, 4},
         2},
        {"band from row 2 down",
         {},
         [](McRowsAdapter& a) {
             a.SetAnchor(2);
             a.ExtendSelection(5);
         },
         {2, 3, 4, 5},
         2},
        {"band from row 2 down, then up past it",
         {},
         [](McRowsAdapter& a) {
             a.SetAnchor(2);
             a.ExtendSelection(5);
             // The band is rebuilt from the anchor, not from its previous end: rows 3 to 5 leave
             // and {2, 1, 0} remains. Three repaints, one for the anchor and one for each
             // extension.
             a.ExtendSelection(0);
         },
         {2, 1, 0},
         3},
        {"band onto no row changes nothing",
         {},
         [](McRowsAdapter& a) {
             a.SetAnchor(2);
             // The single expected repaint belongs to SetAnchor, which has already made row 2 the
             // selection.
             a.ExtendSelection(-1);
         },
         {2},
         1},
        {"extending without an anchor entry does nothing", {}, [](McRowsAdapter& a) { a.ExtendSelection(4); }, {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.adapter->GetSelection() = c.start;
        c.op(*rig.adapter);
        EXPECT_EQ(rig.adapter->GetSelection(), c.want);
        EXPECT_EQ(rig.observer->invalidated, c.repaints);
        // Changing the selection must never be reported as a change of the data set.
        EXPECT_EQ(rig.observer->changed, 0);
    }
}

TEST(SMcAdapterBaseExTest, OnlyEntriesEqualToARowSelectIt) {
    Rig rig;
    // Leaves -1 as an entry, which must not make any real row look selected.
    rig.adapter->SelectOnly(-1);
    for (int row = 0; row < 10; ++row) EXPECT_FALSE(rig.adapter->IsSelected(row)) << row;
    rig.adapter->GetSelection() = {4, 7};
    EXPECT_TRUE(rig.adapter->IsSelected(7));
    EXPECT_FALSE(rig.adapter->IsSelected(5));
}

TEST(SMcAdapterBaseExTest, DroppingMovesOnlyDistinctExistingRowsAndSkipsInvalidDrops) {
    const struct {
        const char* what;
        SelectionList selection;
        // An insertion position, not a row: with ten rows 10 means after the last one and is
        // valid, while 11 is refused.
        int drop;
        bool moves;  // MoveItems is called
        // The list MoveItems receives, after duplicates and entries without a row are removed:
        // {-1, 3, 3, 12} arrives as {3}. It stays in selection order, as with {5, 1}, although the
        // rows land as 1, 5.
        SelectionList given;
        std::vector<int> rows;
        // The selection follows the moved rows. Rows 1 and 2 dropped at 7 end up at 5 and 6,
        // because two rows above the drop position have left. A refused drop keeps the list as it
        // was, but {-1, 12} is cleaned down to nothing even though no move follows.
        SelectionList after;
        // Zero also when MoveItems ran but the order came out the same, as with row 0 dropped at
        // 1.
        int repaints;
    } kCases[] = {
        {"drop on a selected row", {4}, 4, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {4}, 0},
        {"drop on no row", {2}, -1, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {2}, 0},
        {"drop past the end", {2}, 11, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {2}, 0},
        {"two rows before row 7", {1, 2}, 7, true, {1, 2}, {0, 3, 4, 5, 6, 1, 2, 7, 8, 9}, {5, 6}, 1},
        {"after the last row", {8}, 10, true, {8}, {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}, {9}, 1},
        {"moved rows keep their old order", {5, 1}, 0, true, {5, 1}, {1, 5, 0, 2, 3, 4, 6, 7, 8, 9}, {0, 1}, 1},
        {"stale entries are dropped first", {-1, 3, 3, 12}, 0, true, {3}, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9}, {0}, 1},
        {"nothing left to move", {-1, 12}, 0, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 0},
        {"a move that keeps the order", {0}, 1, true, {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.adapter->GetSelection() = c.selection;
        rig.adapter->DropSelectionAt(c.drop);
        EXPECT_EQ(rig.adapter->moveCalls, c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_EQ(rig.adapter->movedSelection, c.given);
        }
        EXPECT_EQ(rig.adapter->rows, c.rows);
        EXPECT_EQ(rig.adapter->GetSelection(), c.after);
        EXPECT_EQ(rig.observer->invalidated, c.repaints);
    }
}

TEST(SMcAdapterBaseExTest, AnObserverIsRegisteredOnceAndReleasedWithTheAdapter) {
    auto* adapter = new McRowsAdapter(3);
    auto* observer = new CountingObserver;
    adapter->registerDataSetObserver(observer);
    adapter->registerDataSetObserver(observer);
    // One reference for this test and one for the adapter; the repeated registration added none.
    EXPECT_EQ(observer->GetRefCount(), 2);
    adapter->notifyDataSetChanged();
    adapter->notifyItemDataChanged(1);
    EXPECT_EQ(observer->changed, 1);
    EXPECT_EQ(observer->itemChanged, 1);
    adapter->unregisterDataSetObserver(observer);
    // The second call must not release again, or the test's own reference would be lost.
    adapter->unregisterDataSetObserver(observer);
    EXPECT_EQ(observer->GetRefCount(), 1);
    adapter->notifyDataSetChanged();
    // Still the count from before, since an unregistered observer hears nothing.
    EXPECT_EQ(observer->changed, 1);
    // Registered again so that the adapter has a reference to give up when it goes.
    adapter->registerDataSetObserver(observer);
    EXPECT_EQ(adapter->Release(), 0);  // gone, and its hold on the observer with it
    EXPECT_EQ(observer->GetRefCount(), 1);
    observer->Release();
}

TEST(SMcAdapterBaseExTest, TheBaseAnswersOfAnAdapterWithOneViewType) {
    Rig rig;
    EXPECT_EQ(rig.adapter->getViewTypeCount(), 1);
    EXPECT_EQ(rig.adapter->getItemViewType(3, SOUI::WndState_Check), 0);
    EXPECT_TRUE(rig.adapter->IsColumnVisible(5));
    EXPECT_FALSE(rig.adapter->isEmpty());
    // No anchor has been set yet, and -1 says so.
    EXPECT_EQ(rig.adapter->GetAnchor(), -1);
    // Lives on the stack, so its scope ends it and Release is not called.
    McRowsAdapter empty(0);
    EXPECT_TRUE(empty.isEmpty());
}
