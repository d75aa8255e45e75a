#pragma once
// A vertical list ("listview") whose rows are item panels filled by an adapter. Only visible
// rows have panels; panels of rows that scroll out wait in one pool per view type for reuse.
// Row positions come from an item locator: fixed when the "template" element gives an
// "itemHeight" above 0, else flexible (rows measured by the adapter, "defHeight" until then).
// The list keeps a current row (SetSel) and moves it by keyboard. UI thread only.

#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "IItemContainer.h"
#include "IListViewItemLocator.h"
#include "ILvAdapter.h"
#include "SItemPanel.h"
#include "SItemPanelPool.h"
#include "SPanel.h"

namespace SOUI {

class SListView : public SPanel, public IItemContainer {
    SOUI_CLASS_NAME(SListView, SPanel, L"listview")
public:
    SListView();
    ~SListView() override;

    // Attaches `adapter` (a reference is held; null detaches): panels are dropped, the adapter
    // reads the template and the rows are laid out. FALSE without a locator.
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return m_adapter; }
    // A reference is held; the rows are laid out again.
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_locator; }
    pugi::xml_node GetTemplate() const { return m_xmlTemplate.first_child(); }

    // The current row (-1: none). With bNotify, EVT_LV_SELCHANGING (which may cancel) and then
    // EVT_LV_SELCHANGED are fired. A row outside the list counts as -1.
    void SetSel(int iItem, BOOL bNotify = FALSE);
    int GetSel() const { return m_iSelItem; }
    // Scrolls as little as needed to show row iItem whole (its top when it is taller than the page).
    void EnsureVisible(int iItem);

    // --- what tests and the list's owner look at ---
    int GetFirstVisibleItem() const { return m_iFirstVisible; }
    int GetVisibleItemCount() const { return static_cast<int>(m_panels.Visible().size()); }
    // The panel showing row iItem, null when the row has none.
    SItemPanel* GetItemPanel(int iItem) const;
    // Panels alive: visible ones plus pooled ones.
    int GetPanelCount() const;
    // The row at `pt` (host-client), -1 for none.
    int HitTest(const CPoint& pt) const;

    // The adapter's change notifications.
    void onDataSetChanged();
    void onDataSetInvalidated();

    // --- IItemContainer ---
    void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) override;
    BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const override;
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* pItem) override;

    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // The tip of the widget under the pointer in the hovered row, else the list's own.
    SWND GetHoverTip(SStringW* text, CRect* rc) const override;
    // The row widget's cursor under the pointer (the captured row's first), else the list's.
    SStringW GetPointerCursorName() const override;

protected:
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    int GetScrollLineSize(BOOL bVertical) const override;
    void OnPaint(SRenderTarget& rt) override;
    void OnRelayout(const CRect& rcWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseLeave() override;
    // Rows are measured again at the new scale; pooled panels get the scale too.
    void OnScaleChanged(int scale) override;

private:
    class Observer;

    CRect RowRect(int iItem) const;
    void UpdateScrollBar();
    void UpdateVisibleItems();
    // One pass of UpdateVisibleItems; TRUE when measured rows changed the total height.
    bool LayoutVisibleOnce();
    void DropAllPanels();
    // A mouse message for the rows; FALSE when it belongs to the scroll bars.
    BOOL RelayToItem(UINT msg, WPARAM wParam, LPARAM lParam);
    SItemPanel* PanelAt(const CPoint& pt) const;
    void SetHoverItem(SItemPanel* panel);
    bool OnItemClick(EventArgs* evt);
    // The row a key moves the current row to; -1 when the key moves nothing.
    int KeyTarget(UINT nChar);

    ILvAdapter* m_adapter = nullptr;            // one reference
    IListViewItemLocator* m_locator = nullptr;  // one reference
    Observer* m_observer = nullptr;             // one reference
    pugi::xml_document m_xmlTemplate;
    SItemPanelPool m_panels;  // rows from m_iFirstVisible on
    int m_iFirstVisible = -1;
    int m_iSelItem = -1;
    SItemPanel* m_pHover = nullptr;
    bool m_bPendingRebuild = false;
};

}  // namespace SOUI
