/*
 * Checks the mapping between rows and pixel positions when rows may differ in height. After
 * changes to single rows, a helper compares the locator with a running sum over a plain vector,
 * which serves as the reference. Other tests cover rows of no height, a data change and a scale
 * change; the last two bring measured rows back to the default height.
 */
#include "SListViewItemLocatorFlex.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CountAdapter.h"

using namespace SOUI;
using testing_support::CountAdapter;

namespace {

// A locator over an adapter of `count` rows, default height 10 px and divider `divider` px.
class FlexLocator : public testing::Test {
protected:
    // Call it at most once in a test: it overwrites both pointers, and TearDown releases just the
    // last pair.
    void Make(int count, int defHeight, int divider) {
        adapter_ = new CountAdapter(count);
        loc_ = new SListViewItemLocatorFlex(SLayoutSize(static_cast<float>(defHeight), SLayoutSize::px),
                                            SLayoutSize(static_cast<float>(divider), SLayoutSize::px));
        loc_->SetAdapter(adapter_);
    }
    void TearDown() override {
        if (loc_ != nullptr) loc_->Release();
        if (adapter_ != nullptr) adapter_->Release();
    }
    // Positions checked against a plain sum of the heights.
    void ExpectMatchesPlainSums(const std::vector<int>& heights, int divider) {
        // Heights 25 and 10 with divider 2 put row 1 at 27 and make the total 35; position 25 is
        // the divider and still hits row 0.
        int top = 0;
        for (int i = 0; i < static_cast<int>(heights.size()); ++i) {
            ASSERT_EQ(loc_->Item2Position(i), top) << "row " << i;
            if (heights[i] > 0) {
                EXPECT_EQ(loc_->Position2Item(top), i) << "row " << i;
                EXPECT_EQ(loc_->Position2Item(top + heights[i] - 1), i) << "row " << i;
            }
            // The divider below a row belongs to it; below the last row it is not in the list.
            if (divider > 0) {
                const bool last = i + 1 == static_cast<int>(heights.size());
                EXPECT_EQ(loc_->Position2Item(top + heights[i]), last ? -1 : i) << "row " << i;
            }
            top += heights[i] + divider;
        }
        EXPECT_EQ(loc_->GetTotalHeight(), heights.empty() ? 0 : top - divider);
    }

    CountAdapter* adapter_ = nullptr;
    SListViewItemLocatorFlex* loc_ = nullptr;
};

TEST_F(FlexLocator, RowsStartAtTheDefaultHeight) {
    Make(5, 10, 1);
    ExpectMatchesPlainSums({10, 10, 10, 10, 10}, 1);
    EXPECT_EQ(loc_->Position2Item(-1), -1);
    EXPECT_EQ(loc_->Position2Item(54), -1);
    // One past the last row gives 5 * 11 = 55, one more than the total of 54, as the last divider
    // is counted here.
    EXPECT_EQ(loc_->Item2Position(5), 55);
}

TEST_F(FlexLocator, HeightChangesMoveEveryLaterRow) {
    Make(7, 10, 2);
    // The changes add up: row 3 goes to 0 and later to 7. A negative height counts as 0, and rows
    // 9 and -1 don't exist, so those calls change nothing.
    const std::vector<std::pair<int, int>> changes = {{0, 25}, {3, 0}, {6, 40}, {3, 7}, {0, 1}, {2, -5}, {9, 99}, {-1, 5}};
    std::vector<int> heights(7, 10);
    for (const auto& [row, h] : changes) {
        loc_->SetItemHeight(row, h);
        if (row >= 0 && row < 7) heights[row] = std::max(0, h);
        ExpectMatchesPlainSums(heights, 2);
        EXPECT_EQ(loc_->GetItemHeight(row), row >= 0 && row < 7 ? heights[row] : 10);
    }
}

TEST_F(FlexLocator, ZeroHeightRowsAreNeverHitAndNothingDividesByZero) {
    Make(6, 0, 0);
    EXPECT_EQ(loc_->GetTotalHeight(), 0);
    EXPECT_EQ(loc_->Position2Item(0), -1);
    EXPECT_EQ(loc_->GetScrollLineSize(), 1);
    loc_->SetItemHeight(3, 8);
    // Rows 0 to 2 also start at 0 but have no height, so the first row with pixels is hit.
    EXPECT_EQ(loc_->Position2Item(0), 3);
    EXPECT_EQ(loc_->Position2Item(7), 3);
    EXPECT_EQ(loc_->Position2Item(8), -1);
}

TEST_F(FlexLocator, DataChangeRecountsAndForgetsMeasuredHeights) {
    Make(3, 10, 0);
    loc_->SetItemHeight(1, 50);
    adapter_->SetCount(10000);
    loc_->OnDataSetChanged();
    EXPECT_EQ(loc_->GetTotalHeight(), 100000);
    EXPECT_EQ(loc_->GetItemHeight(1), 10);
    // Row 9998 starts at 99980 and now ends before 100090, where row 9999 begins.
    loc_->SetItemHeight(9998, 110);
    EXPECT_EQ(loc_->Position2Item(99985), 9998);
    EXPECT_EQ(loc_->Position2Item(100089), 9998);
    EXPECT_EQ(loc_->Position2Item(100090), 9999);
    EXPECT_EQ(loc_->GetTotalHeight(), 100100);
}

TEST_F(FlexLocator, ScaleChangeScalesTheDefault) {
    adapter_ = new CountAdapter(2);
    loc_ = new SListViewItemLocatorFlex(SLayoutSize(30.0f, SLayoutSize::dp));
    loc_->SetAdapter(adapter_);
    loc_->SetItemHeight(0, 5);
    loc_->SetScale(150);
    // 30 dp at 150 percent is 45; the measured 5 is dropped.
    EXPECT_EQ(loc_->GetItemHeight(0), 45);
    EXPECT_EQ(loc_->GetTotalHeight(), 90);
}

}  // namespace
