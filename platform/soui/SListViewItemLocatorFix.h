#pragma once
// Rows of one height: positions are multiples of height + divider.

#include "IListViewItemLocator.h"
#include "SLayoutSize.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFix(SLayoutSize nItemHei, SLayoutSize nDividerSize = SLayoutSize());
    ~SListViewItemLocatorFix() override;
    SListViewItemLocatorFix(const SListViewItemLocatorFix&) = delete;
    SListViewItemLocatorFix& operator=(const SListViewItemLocatorFix&) = delete;

    void SetAdapter(ILvAdapter* pAdapter) override;
    void OnDataSetChanged() override {}
    bool IsFixHeight() const override { return true; }
    int GetItemHeight(int iItem) const override;
    void SetItemHeight(int /*iItem*/, int /*nHeight*/) override {}
    int GetTotalHeight() override;
    int Item2Position(int iItem) override;
    // A row height and divider of 0 leave no row at any position.
    int Position2Item(int position) override;
    // At least one pixel, so that a line scroll always moves.
    int GetScrollLineSize() const override;
    int GetDividerSize() const override;
    void SetScale(int scale) override { m_nScale = scale; }
    int GetScale() const override { return m_nScale; }

private:
    int Count() const;
    int Step() const { return GetItemHeight(0) + GetDividerSize(); }

    SLayoutSize m_nItemHeight;
    SLayoutSize m_nDividerSize;
    int m_nScale = 100;
    ILvAdapter* m_adapter = nullptr;  // one reference
};

}  // namespace SOUI
