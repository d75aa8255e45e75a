/*
 * Places list rows that all share one height, by plain arithmetic on the adapter's current count
 * and the scaled sizes. No position is cached, so a new count or scale shows in the next call.
 */
#include "SListViewItemLocatorFix.h"

#include <algorithm>

namespace SOUI {

SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize nItemHei, SLayoutSize nDividerSize)
    : m_nItemHeight(nItemHei), m_nDividerSize(nDividerSize) {}

SListViewItemLocatorFix::~SListViewItemLocatorFix() { SetAdapter(nullptr); }

void SListViewItemLocatorFix::SetAdapter(ILvAdapter* pAdapter) {
    // The new adapter gains its reference before the old one loses its own, so setting the same
    // adapter again cannot drop the last reference in between.
    if (pAdapter != nullptr) pAdapter->AddRef();
    if (m_adapter != nullptr) m_adapter->Release();
    m_adapter = pAdapter;
}

int SListViewItemLocatorFix::Count() const { return m_adapter != nullptr ? std::max(0, m_adapter->getCount()) : 0; }

int SListViewItemLocatorFix::GetItemHeight(int /*iItem*/) const {
    return std::max(0, m_nItemHeight.toPixelSize(m_nScale));
}

int SListViewItemLocatorFix::GetDividerSize() const { return std::max(0, m_nDividerSize.toPixelSize(m_nScale)); }

int SListViewItemLocatorFix::GetTotalHeight() {
    const int n = Count();
    if (n == 0) return 0;
    // No divider follows the last row: 3 rows of 20 with a divider of 2 give 3 * 22 - 2 = 64.
    return n * Step() - GetDividerSize();
}

int SListViewItemLocatorFix::Item2Position(int iItem) { return std::max(0, iItem) * Step(); }

int SListViewItemLocatorFix::Position2Item(int position) {
    const int step = Step();
    if (position < 0 || step <= 0 || position >= GetTotalHeight()) return -1;
    return position / step;
}

int SListViewItemLocatorFix::GetScrollLineSize() const { return std::max(1, GetItemHeight(0)); }

}  // namespace SOUI
