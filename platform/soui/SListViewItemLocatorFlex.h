#pragma once
// Rows of their own heights (measured by the list as they become visible, the default until
// then). Row tops are prefix sums of height + divider, kept in a binary indexed tree so that a
// height change and a position query each cost O(log n), also for long lists.

#include <vector>

#include "IListViewItemLocator.h"
#include "SLayoutSize.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFlex(SLayoutSize nDefHeight, SLayoutSize nDividerSize = SLayoutSize());
    ~SListViewItemLocatorFlex() override;
    SListViewItemLocatorFlex(const SListViewItemLocatorFlex&) = delete;
    SListViewItemLocatorFlex& operator=(const SListViewItemLocatorFlex&) = delete;

    void SetAdapter(ILvAdapter* pAdapter) override;
    void OnDataSetChanged() override;
    bool IsFixHeight() const override { return false; }
    // The default height for a row outside the list.
    int GetItemHeight(int iItem) const override;
    // A negative height counts as 0.
    void SetItemHeight(int iItem, int nHeight) override;
    int GetTotalHeight() override;
    int Item2Position(int iItem) override;
    int Position2Item(int position) override;
    int GetScrollLineSize() const override;
    int GetDividerSize() const override;
    // Measured heights belong to the old scale: every row starts at the default again.
    void SetScale(int scale) override;
    int GetScale() const override { return m_nScale; }

private:
    int DefHeight() const;
    // Every row at the default height, as many rows as the adapter has.
    void Reset();
    void TreeAdd(int iItem, int delta);
    // Sum of height + divider of the first `n` rows.
    int Prefix(int n) const;

    SLayoutSize m_nDefHeight;
    SLayoutSize m_nDividerSize;
    int m_nScale = 100;
    ILvAdapter* m_adapter = nullptr;  // one reference
    std::vector<int> m_heights;       // per row
    std::vector<int> m_tree;          // 1-based binary indexed tree over height + divider
};

}  // namespace SOUI
