/*
 * Keeps one height per row plus a binary indexed tree of height + divider, and answers positions
 * from partial sums of that tree. A new adapter, a data set change or a scale change rebuilds both
 * arrays at the default height; SetItemHeight then adjusts single rows in both. Queries take the
 * row count from the arrays, not from the adapter, so a changed count has no effect until the next
 * rebuild.
 */
#include "SListViewItemLocatorFlex.h"

#include <algorithm>

namespace SOUI {

SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize nDefHeight, SLayoutSize nDividerSize)
    : m_nDefHeight(nDefHeight), m_nDividerSize(nDividerSize) {}

SListViewItemLocatorFlex::~SListViewItemLocatorFlex() { SetAdapter(nullptr); }

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* pAdapter) {
    if (pAdapter != nullptr) pAdapter->AddRef();
    if (m_adapter != nullptr) m_adapter->Release();
    m_adapter = pAdapter;
    Reset();
}

void SListViewItemLocatorFlex::OnDataSetChanged() { Reset(); }

void SListViewItemLocatorFlex::SetScale(int scale) {
    m_nScale = scale;
    Reset();
}

int SListViewItemLocatorFlex::DefHeight() const { return std::max(0, m_nDefHeight.toPixelSize(m_nScale)); }

int SListViewItemLocatorFlex::GetDividerSize() const { return std::max(0, m_nDividerSize.toPixelSize(m_nScale)); }

void SListViewItemLocatorFlex::Reset() {
    const int n = m_adapter != nullptr ? std::max(0, m_adapter->getCount()) : 0;
    const int step = DefHeight() + GetDividerSize();
    m_heights.assign(n, DefHeight());
    // Linear build: each node adds itself to its parent.
    m_tree.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        m_tree[i] += step;
        const int parent = i + (i & -i);
        // Node i sums the i & -i rows that end with the i-th one. For 4 rows with a step of 22,
        // nodes 1 to 4 end up as 22, 44, 22 and 88.
        if (parent <= n) m_tree[parent] += m_tree[i];
    }
}

void SListViewItemLocatorFlex::TreeAdd(int iItem, int delta) {
    const int n = static_cast<int>(m_heights.size());
    for (int i = iItem + 1; i <= n; i += i & -i) m_tree[i] += delta;
}

int SListViewItemLocatorFlex::Prefix(int n) const {
    int sum = 0;
    for (int i = n; i > 0; i -= i & -i) sum += m_tree[i];
    return sum;
}

int SListViewItemLocatorFlex::GetItemHeight(int iItem) const {
    if (iItem < 0 || iItem >= static_cast<int>(m_heights.size())) return DefHeight();
    return m_heights[iItem];
}

void SListViewItemLocatorFlex::SetItemHeight(int iItem, int nHeight) {
    if (iItem < 0 || iItem >= static_cast<int>(m_heights.size())) return;
    nHeight = std::max(0, nHeight);
    // The tree takes the difference to the stored height, so this must run before that height is
    // overwritten. The divider's share does not change.
    TreeAdd(iItem, nHeight - m_heights[iItem]);
    m_heights[iItem] = nHeight;
}

int SListViewItemLocatorFlex::GetTotalHeight() {
    const int n = static_cast<int>(m_heights.size());
    if (n == 0) return 0;
    return Prefix(n) - GetDividerSize();
}

int SListViewItemLocatorFlex::Item2Position(int iItem) {
    const int n = static_cast<int>(m_heights.size());
    // An index equal to the row count is allowed and gives the end of the last row including its
    // divider, one divider more than GetTotalHeight.
    return Prefix(std::clamp(iItem, 0, n));
}

int SListViewItemLocatorFlex::Position2Item(int position) {
    if (position < 0 || position >= GetTotalHeight()) return -1;
    // The largest count of rows whose prefix sum is still <= position; the next row covers it.
    const int n = static_cast<int>(m_heights.size());
    int idx = 0;
    int rest = position;
    int bit = 1;
    while (bit * 2 <= n) bit *= 2;
    for (; bit > 0; bit /= 2) {
        const int next = idx + bit;
        // With heights 20, 30, 20 and a divider of 2 the nodes are 22, 54, 22. Position 25 skips
        // node 2 (54 > 25), takes node 1 and leaves a rest of 3, so the answer is row 1. A
        // position on a divider belongs to the row above it, and rows that take no space are
        // stepped over.
        if (next <= n && m_tree[next] <= rest) {
            idx = next;
            rest -= m_tree[next];
        }
    }
    return idx < n ? idx : -1;
}

int SListViewItemLocatorFlex::GetScrollLineSize() const { return std::max(1, DefHeight()); }

}  // namespace SOUI
