/*
 * Checks the arithmetic that maps rows to pixel positions and back when the rows share one height.
 * One table drives a parameterised test of total height, row top and hit row; two more tests cover
 * scaling and the hold on the adapter. A locator and its adapter are reference counted, and the
 * tests release both.
 */
#include "SListViewItemLocatorFix.h"

#include <gtest/gtest.h>

#include "CountAdapter.h"

using namespace SOUI;
using testing_support::CountAdapter;

namespace {

struct FixCase {
    int height;
    int divider;
    int count;
    // count * (height + divider) - divider, so 5 rows of 20 with divider 2 give 108.
    int total;
    int item;          // Item2Position(item) == itemTop
    int itemTop;
    int position;      // Position2Item(position) == atPosition
    int atPosition;
};

class FixLocator : public testing::TestWithParam<FixCase> {};

TEST_P(FixLocator, LocatesRowsAndDividers) {
    const FixCase& c = GetParam();
    auto* adapter = new CountAdapter(c.count);
    auto* loc = new SListViewItemLocatorFix(SLayoutSize(static_cast<float>(c.height), SLayoutSize::px),
                                            SLayoutSize(static_cast<float>(c.divider), SLayoutSize::px));
    loc->SetAdapter(adapter);
    EXPECT_EQ(loc->GetTotalHeight(), c.total);
    EXPECT_EQ(loc->Item2Position(c.item), c.itemTop);
    EXPECT_EQ(loc->Position2Item(c.position), c.atPosition);
    EXPECT_GE(loc->GetScrollLineSize(), 1);
    loc->Release();
    adapter->Release();
}

// Item 10 of 10 is accepted and gives the end of the list, 300. With height 0 and divider 3 there
// are just dividers to hit: position 7 is in row 2, which starts at 6.
INSTANTIATE_TEST_SUITE_P(
    Table, FixLocator,
    testing::Values(
        // height, divider, count, total, item, top, position, row
        FixCase{30, 0, 10, 300, 3, 90, 89, 2}, FixCase{30, 0, 10, 300, 0, 0, 90, 3},
        FixCase{30, 0, 10, 300, 10, 300, 299, 9}, FixCase{30, 0, 10, 300, 9, 270, 300, -1},
        FixCase{30, 0, 10, 300, 1, 30, -1, -1},
        // The divider belongs to the row above it; the last one is not part of the list.
        FixCase{20, 2, 5, 108, 2, 44, 21, 0}, FixCase{20, 2, 5, 108, 2, 44, 22, 1},
        FixCase{20, 2, 5, 108, 4, 88, 107, 4},
        FixCase{30, 0, 0, 0, 0, 0, 0, -1},
        // A layout may leave rows no height: no division by zero, no row anywhere.
        FixCase{0, 0, 10, 0, 5, 0, 0, -1}, FixCase{0, 3, 4, 9, 2, 6, 7, 2}));

TEST(FixLocatorScale, HeightsFollowTheScale) {
    auto* adapter = new CountAdapter(4);
    auto* loc = new SListViewItemLocatorFix(SLayoutSize(30.0f, SLayoutSize::dp), SLayoutSize(1.0f, SLayoutSize::dp));
    loc->SetAdapter(adapter);
    loc->SetScale(200);
    EXPECT_EQ(loc->GetItemHeight(0), 60);
    EXPECT_EQ(loc->GetDividerSize(), 2);
    EXPECT_EQ(loc->GetTotalHeight(), 4 * 62 - 2);
    // A row and its divider take 62 together, so position 62 is the first pixel of row 1.
    EXPECT_EQ(loc->Position2Item(62), 1);
    loc->Release();
    adapter->Release();
}

TEST(FixLocatorScale, FollowsTheAdapterCountAndHoldsItsReference) {
    auto* adapter = new CountAdapter(3);
    auto* loc = new SListViewItemLocatorFix(SLayoutSize(10.0f, SLayoutSize::px));
    loc->SetAdapter(adapter);
    EXPECT_EQ(adapter->GetRefCount(), 2);
    adapter->SetCount(7);
    // The new count shows without the test calling the locator, and 7 rows of 10 give 70.
    EXPECT_EQ(loc->GetTotalHeight(), 70);
    loc->SetAdapter(nullptr);
    EXPECT_EQ(adapter->GetRefCount(), 1);
    EXPECT_EQ(loc->GetTotalHeight(), 0);
    loc->Release();
    adapter->Release();
}

}  // namespace
