/*
 * Reads a header's columns from layout XML and, when the header matches its parent, spreads the
 * spare width over them. CreateItems records each declared width and weight in two arrays indexed
 * like the columns, and FitColumnsToWidth always computes from those records, so repeated fits do
 * not accumulate rounding. A scale change runs the fit again.
 */
#include "SCtrlHeaderCtrl.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SXmlText.h"

namespace SOUI {

HRESULT SCtrlHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"weightex") {
        m_bWeightEx = ParseBool(value);
        return S_OK;
    }
    return SFittingHeaderCtrl::SetAttribute(name, value, bLoading);
}

BOOL SCtrlHeaderCtrl::CreateItems(pugi::xml_node node) {
    const pugi::xml_node items = node.child("items");
    if (!items) return FALSE;
    const SApplication* app = SApplication::getSingletonPtr();
    const SLayoutSize::Unit unit = app != nullptr ? app->GetDefaultUnit() : SLayoutSize::dp;
    const bool match = IsMatchParent();
    for (pugi::xml_node e : items.children("item")) {
        const ItemXml item = ReadItemXml(e);
        int weight = 0;
        if (!ParseInt(XmlAttr(e, "weight"), &weight)) weight = 0;
        // Recorded only if matchParent is already set here; otherwise the arrays stay empty and
        // FitColumnsToWidth changes nothing.
        if (match) {
            m_arrDeclared.push_back(item.width);
            m_arrWeight.push_back(weight);
        }
        InsertItem(-1, item.text, SLayoutSize(static_cast<float>(item.width), unit), item.sortFlag, item.data);
    }
    if (match) SetFixWidth(true);
    return TRUE;
}

bool SCtrlHeaderCtrl::SetFirstItemText(const SStringW& text) {
    if (m_arrItems.empty()) return false;
    SHDITEM& item = m_arrItems.front();
    item.strRawText = text;
    const SApplication* app = SApplication::getSingletonPtr();
    item.strText = app != nullptr ? app->tr(text, GetTrCtx()) : text;
    return true;
}

void SCtrlHeaderCtrl::FitColumnsToWidth() {
    // Columns added later by code have no declared width and are left alone.
    const int count = std::min(static_cast<int>(m_arrDeclared.size()), GetItemCount());
    int declared = 0;
    int weights = 0;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        declared += m_arrDeclared[i];
        weights += m_arrWeight[i];
        if (first < 0 && m_arrWeight[i] != 0) first = i;
    }
    if (first < 0) return;
    const int scale = GetScale() > 0 ? GetScale() : 100;
    // Pixels become layout units before the subtraction: 600 px at scale 150 is 400 units, and
    // with 300 declared 100 are free. The result is negative when the columns do not fit.
    const int free = static_cast<int>(m_rcWindow.Width() * 100.0 / scale) - declared;
    int remainder = free;
    // Runs from the right so the first weighted column, set last, absorbs what integer division
    // drops. With 100 free and weights 1, 0, 2 the last column gains 66 and the first 34.
    for (int j = count - 1; j > first; --j) {
        if (m_arrWeight[j] == 0) continue;
        // Weights that cancel out share nothing; the first weighted column takes it all.
        const int share = weights != 0 ? m_arrWeight[j] * free / weights : 0;
        SetItemSize(j, SLayoutSize(static_cast<float>(m_arrDeclared[j] + share), m_arrItems[j].cx.unit));
        remainder -= share;
    }
    // With weightex the first weighted column never drops below its declared width; the others
    // still take their negative shares.
    const int firstWidth = m_bWeightEx && remainder < 0 ? m_arrDeclared[first] : m_arrDeclared[first] + remainder;
    SetItemSize(first, SLayoutSize(static_cast<float>(firstWidth), m_arrItems[first].cx.unit));
}

void SCtrlHeaderCtrl::OnScaleChanged(int scale) {
    SFittingHeaderCtrl::OnScaleChanged(scale);
    if (IsMatchParent()) FitColumnsToWidth();
}

}  // namespace SOUI
