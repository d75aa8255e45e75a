#pragma once
// What an item panel asks of the list that shows it: where its row is, the mouse capture, and
// a new layout of its own children.

#include "CRect.h"
#include "WinUser.h"

namespace SOUI {

class SItemPanel;

class IItemContainer {
public:
    virtual ~IItemContainer() = default;
    // bCapture TRUE: the list takes the host's capture for the panel; FALSE: it lets go.
    virtual void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) = 0;
    // The panel's row rectangle in host-client pixels; FALSE when the panel shows no row.
    virtual BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const = 0;
    virtual BOOL IsItemRedrawDelay() const = 0;
    virtual void OnItemRequestRelayout(SItemPanel* pItem) = 0;
};

}  // namespace SOUI
