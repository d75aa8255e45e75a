#pragma once
// The observer a multi-column list view registers with its adapter: changes refresh the list at
// once, invalidations rebuild its rows at the next paint.

#include "ILvDataSetObserver.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SMCListViewEx;

class SMCListViewDataSetObserverEx : public TObjRefImpl<ILvDataSetObserver> {
public:
    // `view` owns this observer and outlives its registration.
    explicit SMCListViewDataSetObserverEx(SMCListViewEx* view) : m_view(view) {}

    void onChanged() override;
    void onInvalidated() override;
    void onItemChanged(int iItem) override;

private:
    SMCListViewEx* m_view;
};

}  // namespace SOUI
