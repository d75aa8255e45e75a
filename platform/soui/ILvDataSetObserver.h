#pragma once
// What an adapter tells the list views that show it after its rows changed.

#include "IObjRef.h"

namespace SOUI {

class ILvDataSetObserver : public IObjRef {
public:
    // Rows were added, removed or changed: re-count and rebuild the visible rows.
    virtual void onChanged() = 0;
    // Only the look changed: rebuild the visible rows at the next paint.
    virtual void onInvalidated() = 0;
    virtual void onItemChanged(int iItem) = 0;
};

}  // namespace SOUI
