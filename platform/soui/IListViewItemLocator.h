#pragma once
// Where a list view's rows lie: the top of a row, the row at a height, the total height. Rows
// are separated by a divider; the divider belongs to the row above it. Heights are pixels at
// the locator's scale.

#include "ILvAdapter.h"

namespace SOUI {

class IListViewItemLocator : public IObjRef {
public:
    // The adapter whose rows are located (a reference is held); null for none.
    virtual void SetAdapter(ILvAdapter* pAdapter) = 0;
    // The rows changed: re-count them; rows of their own height start at the default again.
    virtual void OnDataSetChanged() = 0;
    virtual bool IsFixHeight() const = 0;
    virtual int GetItemHeight(int iItem) const = 0;
    // Ignored by a fixed locator and for a row outside the list.
    virtual void SetItemHeight(int iItem, int nHeight) = 0;
    virtual int GetTotalHeight() = 0;
    // The top of row iItem (iItem may be the count: the end of the last divider).
    virtual int Item2Position(int iItem) = 0;
    // The row covering `position`, -1 outside the rows.
    virtual int Position2Item(int position) = 0;
    virtual int GetScrollLineSize() const = 0;
    virtual int GetDividerSize() const = 0;
    virtual void SetScale(int scale) = 0;
    virtual int GetScale() const = 0;
};

}  // namespace SOUI
