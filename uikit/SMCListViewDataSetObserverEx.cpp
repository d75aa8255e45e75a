/*
 * Passes the adapter's change notices on to the list view; one changed item refreshes the whole
 * list.
 */
#include "SMCListViewDataSetObserverEx.h"

#include "SMCListViewEx.h"

namespace SOUI {

void SMCListViewDataSetObserverEx::onChanged() { m_view->onDataSetChanged(); }

void SMCListViewDataSetObserverEx::onInvalidated() { m_view->onDataSetInvalidated(); }

void SMCListViewDataSetObserverEx::onItemChanged(int /*iItem*/) { m_view->onDataSetChanged(); }

}  // namespace SOUI
