/*
 * Keeps the selected rows in the order they were picked, so either end of the list can start a
 * range: the back for SelectRangeFromLast, the front or m_anchor for ExtendSelection. Both build
 * the range in SelectSpan and then notify the observers. DropSelectionAt cleans the list and hands
 * it to the concrete adapter's MoveItems.
 */
#include "SMcAdapterBaseEx.h"

#include <algorithm>

namespace SOUI {

SMcAdapterBaseEx::~SMcAdapterBaseEx() { m_selection.clear(); }

// Both ends are included and order is kept: from 5 to 3 gives 5, 4, 3, and equal ends give one
// row.
void SMcAdapterBaseEx::SelectSpan(int from, int to) {
    m_selection.clear();
    const int step = to >= from ? 1 : -1;
    for (int r = from;; r += step) {
        m_selection.push_back(r);
        if (r == to) break;
    }
}

void SMcAdapterBaseEx::ToggleSelect(int row) {
    const auto it = std::find(m_selection.begin(), m_selection.end(), row);
    if (it != m_selection.end()) {
        m_selection.erase(it);
        return;
    }
    m_selection.push_back(row);
}

void SMcAdapterBaseEx::SelectRangeFromLast(int row) {
    if (m_selection.empty()) return;
    // The start row is passed by value, because SelectSpan clears the list it was read from.
    SelectSpan(m_selection.back(), row);
    NotifyRepaint();
}

void SMcAdapterBaseEx::SelectOnly(int row) {
    m_selection.assign(1, row);
    NotifyRepaint();
}

bool SMcAdapterBaseEx::IsSelected(int row) const {
    return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

void SMcAdapterBaseEx::SetAnchor(int row) {
    m_anchor = row;
    m_selection.assign(1, row);
    NotifyRepaint();
}

void SMcAdapterBaseEx::ExtendSelection(int row) {
    if (row == -1 || m_selection.empty()) return;
    if (m_selection.front() == -1) {
        // A band from empty space below the rows starts at the last row.
        const int last = getCount() - 1;
        // With 10 rows, a band begun below them and moved to row 6 puts 9 in front, then without
        // an anchor selects 9, 8, 7, 6.
        if (row >= last) {
            m_selection.front() = row;
            NotifyRepaint();
            return;
        }
        m_selection.front() = last;
    }
    SelectSpan(m_anchor != -1 ? m_anchor : m_selection.front(), row);
    NotifyRepaint();
}

void SMcAdapterBaseEx::DropSelectionAt(int dropIndex) {
    const int count = getCount();
    // An index equal to the count is accepted as the place after the last row.
    if (dropIndex < 0 || dropIndex > count || IsSelected(dropIndex)) return;
    SelectionList rows;
    for (int r : m_selection) {
        if (r >= 0 && r < count && std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
    }
    m_selection = rows;
    if (m_selection.empty()) return;
    if (MoveItems(dropIndex, m_selection)) NotifyRepaint();
}

}  // namespace SOUI
