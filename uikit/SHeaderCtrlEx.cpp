/*
 * Remembers the declared column widths while the items are created and later uses them as weights
 * to divide the window width. Weights are recorded only if matchParent is already 1 when
 * CreateItems runs.
 */
#include "SHeaderCtrlEx.h"

#include <algorithm>

namespace SOUI {

BOOL SHeaderCtrlEx::CreateItems(pugi::xml_node node) {
    const pugi::xml_node items = node.child("items");
    if (!items) return FALSE;
    const bool match = IsMatchParent();
    for (pugi::xml_node e : items.children("item")) {
        const ItemXml item = ReadItemXml(e);
        if (match) m_arrProportion.push_back(item.width);
        InsertItem(-1, item.text, item.width, item.sortFlag, item.data);
    }
    if (match) SetFixWidth(true);
    return TRUE;
}

void SHeaderCtrlEx::FitColumnsToWidth() {
    const int count = std::min(static_cast<int>(m_arrProportion.size()), GetItemCount());
    int sum = 0;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        sum += m_arrProportion[i];
        if (first < 0 && m_arrProportion[i] != 0) first = i;
    }
    if (first < 0) first = 0;
    const int width = m_rcWindow.Width();
    // Shares are truncated, so the first nonzero column gets what is left: weights 1, 1, 1 in 100
    // pixels give 33 to each of the last two and 34 to the first.
    int remainder = width;
    for (int j = count - 1; j > first; --j) {
        if (m_arrProportion[j] == 0) continue;
        // Proportions that cancel out give nothing; the first column takes it all.
        const int share = sum != 0 ? width * m_arrProportion[j] / sum : 0;
        SetItemWidth(j, share);
        remainder -= share;
    }
    if (first < GetItemCount()) SetItemWidth(first, remainder);
}

}  // namespace SOUI
