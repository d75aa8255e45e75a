#pragma once
// The program's file list ("mclistviewex"): a virtual multi-column list under a header whose
// rows are item panels built from the "template" element and filled by an IMcAdapterEx. Only
// visible rows have panels; panels of rows that scroll out wait in one pool per view type. The
// list keeps a current row (the keyboard's, reported by the selection events); which rows are
// highlighted is the adapter's business. The mouse selects rows (plain, Ctrl and Shift
// presses), draws a rubber band that scrolls the list while the pointer is outside it, and with
// "canSwapItem" drags the selected rows to a new place. UI thread only.

#include <memory>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "IItemContainer.h"
#include "IListViewItemLocator.h"
#include "IMcAdapterEx.h"
#include "SHeaderCtrl.h"
#include "SItemPanel.h"
#include "SItemPanelPool.h"
#include "SPanel.h"

namespace SOUI {

class SMCListViewDataSetObserverEx;

class SMCListViewEx : public SPanel, public IItemContainer {
    SOUI_CLASS_NAME(SMCListViewEx, SPanel, L"mclistviewex")
public:
    // The auto-scroll timer of a rubber band held outside the list.
    static constexpr char kAutoScrollTimer = 110;
    static constexpr UINT kAutoScrollMs = 10;
    // A drag starts only on a move this long after the press.
    static constexpr ULONGLONG kDragDelayMs = 100;

    SMCListViewEx();
    ~SMCListViewEx() override;

    // FALSE (and nothing changes) without a template; null detaches.
    bool SetAdapter(IMcAdapterEx* adapter);
    IMcAdapterEx* GetAdapter() const { return m_adapter; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_locator; }
    pugi::xml_node GetTemplate() const { return m_xmlTemplate.first_child(); }
    SHeaderCtrl* GetHeader() const { return m_pHeader; }

    // The current row (-1: none); also collapses the adapter's selection to it.
    void SetSel(int row, bool notify);
    int GetSel() const { return m_iSelItem; }
    void EnsureVisible(int row);
    // The visible panel of `row`, null when there is none.
    SItemPanel* GetItemPanel(int row) const;

    void UpdateScrollBar();
    void UpdateHeaderCtrl();
    void UpdateVisibleItems();
    // The adapter's change and invalidation.
    void onDataSetChanged();
    void onDataSetInvalidated();

    // --- what tests and owners look at ---
    int GetFirstVisibleItem() const { return m_iFirstVisible; }
    int GetVisibleItemCount() const { return static_cast<int>(m_panels.Visible().size()); }
    // Visible plus pooled panels.
    int GetPanelCount() const;
    int GetHeaderHeightPx() const { return m_headerHeight.toPixelSize(GetScale()); }
    // The row rectangle in host-client pixels.
    CRect GetRowRect(int row) const;
    bool IsRubberBandActive() const { return m_bRubberBand; }
    bool IsDragActive() const { return m_bDragging; }
    bool IsAutoScrollRunning() const { return m_bAutoScrollTimer; }
    CRect GetRubberBandRect() const;
    // The drop line while a drag shows one, else empty.
    CRect GetDropLineRect() const;

    // --- IItemContainer ---
    void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) override;
    BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const override;
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* pItem) override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Needs a "header" child; the "template" child is kept, not created.
    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return m_bWantTab ? SC_WANTALLKEYS : SC_WANTARROWS; }
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    // The tip of the widget under the pointer in the hovered row, else the list's own.
    SWND GetHoverTip(SStringW* text, CRect* rc) const override;
    // The row widget's cursor under the pointer (the captured row's first), else the list's.
    SStringW GetPointerCursorName() const override;

protected:
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    int GetScrollLineSize(BOOL bVertical) const override;
    void OnPaint(SRenderTarget& rt) override;
    void OnPaintOverChildren(SRenderTarget& rt) override;
    void OnRelayout(const CRect& rcWnd) override;
    void OnScaleChanged(int scale) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnSetFocus(SWND wndOld) override;
    void OnKillFocus(SWND wndFocus) override;
    void OnTimer(char id) override;

private:
    static int RowOf(const SItemPanel* panel) { return static_cast<int>(panel->GetItemIndex()); }
    // One pass of UpdateVisibleItems; true when measured rows changed the total height.
    bool LayoutVisibleOnce();
    void DropAllPanels();
    // Moves each column's child of the panel under its header column.
    void LayoutColumns(SItemPanel* panel) const;
    void RelayoutColumns();
    int LastVisibleItem() const;
    // The client area below the header.
    CRect RowsArea() const;
    // The columns' width, at least the client width.
    int RowWidth() const;

    // --- mouse ---
    // The visible panel under `pt` (host-client), and `pt` in its coordinates.
    SItemPanel* HitTest(const CPoint& pt, CPoint* ptItem = nullptr) const;
    void OnMouseEvent(UINT msg, WPARAM wParam, const CPoint& pt);
    // TRUE when the press was a Shift or Ctrl press, which goes no further.
    bool OnLeftPress(WPARAM wParam, SItemPanel* hit, const CPoint& pt);
    void OnBandMove(const CPoint& pt, SItemPanel* hit);
    void OnDragMove(const CPoint& pt, SItemPanel* hit);
    void OnLeftRelease(WPARAM wParam, SItemPanel* hit, const CPoint& pt);
    // The captured row's widget and the list let go of the mouse.
    void ReleaseItemCapture();
    void SetHoverPanel(SItemPanel* panel, WPARAM wParam, const CPoint& pt);
    void StartRubberBand(const CPoint& pt);
    // Ends the band: the timer stops, `grow` pixels around the band are repainted.
    void EndRubberBand(int grow);
    void InvalidateBand(int grow);
    // After a vertical scroll during a rubber band: the band follows the content.
    void ExtendBandAfterScroll(int oldPos, int newPos);
    void RedrawPanel(const SItemPanel* panel);
    bool OnItemClick(EventArgs* evt);
    bool OnHeaderClick(EventArgs* evt);
    bool OnHeaderColumnsChanged(EventArgs* evt);
    // A key message for the current row's panel; TRUE when its widget handled it.
    bool SendKeyToCurrentPanel(UINT msg, WPARAM wParam, LPARAM lParam);
    void PaintRubberBand(SRenderTarget& rt) const;
    void PaintDropLine(SRenderTarget& rt) const;

    IMcAdapterEx* m_adapter = nullptr;                   // one reference
    SMCListViewDataSetObserverEx* m_observer = nullptr;  // one reference
    IListViewItemLocator* m_locator = nullptr;           // one reference
    int m_iFirstVisible = -1;
    SItemPanelPool m_panels;  // rows from m_iFirstVisible on
    CPoint m_ptBandStart;
    CPoint m_ptBandCur;
    bool m_bRubberBand = false;
    bool m_bDragging = false;
    bool m_bDragMoved = false;
    bool m_bDropAbove = false;
    int m_iSelItem = -1;
    SItemPanel* m_pHover = nullptr;
    COLORREF m_crSwapLine = RGBA(0, 0, 0, 255);
    COLORREF m_crDropBk = RGBA(0, 0, 255, 0);
    bool m_bScrollLeft = false;
    bool m_bScrollRight = false;
    bool m_bScrollUp = false;
    bool m_bScrollDown = false;
    pugi::xml_document m_xmlTemplate;
    SStringW m_dividerSkin;
    SLayoutSize m_dividerSize;
    bool m_bWantTab = false;
    bool m_bPendingUpdate = true;
    bool m_bCanSwapItem = true;
    BYTE m_dropBkAlpha = 88;
    bool m_bHScrollShow = true;
    bool m_bVScrollShow = true;
    // The tick of a press that may start a drag; a clock may well read 0.
    std::optional<ULONGLONG> m_pressTime;
    SHeaderCtrl* m_pHeader = nullptr;  // a child window
    SLayoutSize m_headerHeight;
    int m_hotTrack = 0;
    bool m_bAutoScrollTimer = false;
    int m_dropLineHeight = 1;
    // A press on a scroll bar: its messages stay the bar's until the release.
    bool m_bBarPress = false;
    SWND m_savedInnerFocus = 0;
};

}  // namespace SOUI
