#pragma once
// The rows of a multi-column list: an item panel's child of the column's name is moved to the
// column's rectangle.

#include "ILvAdapter.h"

namespace SOUI {

class IMcAdapter : public ILvAdapter {
public:
    // The name of the panel child shown at display position `iCol` (0 = leftmost).
    virtual SStringW GetColumnName(int iCol) const = 0;
    virtual bool IsColumnVisible(int iCol) const = 0;
    // A header click on display position `iCol`; `stFlags` (one per column, by display order)
    // may be changed. TRUE makes the list write the flags back and refresh.
    virtual bool OnSort(int iCol, UINT* stFlags, int nCols) = 0;
};

}  // namespace SOUI
