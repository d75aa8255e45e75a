#pragma once
// One row of a list view: the root of its own widget tree, laid out in panel coordinates (its
// left-top is 0,0). The list (the frame host, which owns the panel) hands it mouse messages in
// panel coordinates; focus, capture, hover and invalidation of the tree go through the panel
// to the list and its host. A left press on the panel fires EVT_ITEMPANEL_CLICK to the list.
// The row template's own attributes are the panel's: its "skin" (or "bkgndSkin") fills the row
// by the row's state, frames normal 0, hover 1, selected 2 (disabled 3 when it has one);
// without a skin "colorNormal", "colorHover" and "colorSelected" do.

#include "IItemContainer.h"
#include "SWindow.h"

namespace SOUI {

class SItemPanel : public SWindow, public ISwndContainer {
    SOUI_CLASS_NAME(SItemPanel, SWindow, L"itempanel")
public:
    SItemPanel(SWindow* pFrameHost, IItemContainer* pItemContainer);
    ~SItemPanel() override;

    SWindow* GetFrameHost() const { return m_pFrmHost; }
    // The row shown, -1 while none.
    void SetItemIndex(LPARAM index) { m_lpItemIndex = index; }
    LPARAM GetItemIndex() const { return m_lpItemIndex; }
    // The row rectangle in host-client pixels (empty when the list shows no row for it).
    CRect GetItemRect() const;

    // A mouse message from the list, its point in panel coordinates: to the captured widget,
    // else the one under the point; hover follows. Returns what the widget answered.
    LRESULT DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Takes the template element's class and attributes (not its children, which the adapter makes).
    void InitFromTemplate(pugi::xml_node tpl);
    // The frame of a row skin for `state`: a selected row is not a pressed one, so it needs its
    // own frame (2) where the kit's window skins keep checked states for eight-frame skins.
    static int RowSkinIndex(DWORD state);
    // Paints the tree at the row rectangle.
    void Draw(SRenderTarget& rt, const CRect& rcItem);
    // The widget inside that has the focus, 0 for none.
    SWND GetInnerFocus() const { return m_focus; }
    // The tip of the widget the pointer rests on inside the row, else of its nearest ancestor
    // in the row with one (a cell's tip covers its text and icon): that widget (0: none), the
    // text and its rectangle in host-client pixels.
    SWND GetInnerHoverTip(SStringW* text, CRect* rc) const;
    void ClearInnerFocus() { OnSetSwndFocus(0); }
    // The cursor of the widget inside that holds the capture, else of the one the pointer rests
    // on; empty when that widget has none (or is disabled).
    SStringW GetInnerCursorName() const;

    // --- ISwndContainer (for the panel's own tree) ---
    HWND GetHostHwnd() const override;
    // Unhandled events of the tree go to the list.
    BOOL OnFireEvent(EventArgs& evt) override;
    SWND GetFocus() const override { return m_focus; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetCapture() const override { return m_capture; }
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND GetHover() const override { return m_hover; }
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL SetSwndTimer(SWND swnd, char id, UINT elapseMs) override;
    BOOL KillSwndTimer(SWND swnd, char id) override;
    // `rc` in panel coordinates; the list's host repaints it at the row.
    void OnInvalidateRect(const CRect& rc) override;
    void OnRelayoutRequested() override;
    SMessageLoop* GetMsgLoop() override;
    // Drops are dispatched by the list's host: registrations go there.
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* pDropTarget) override;
    BOOL UnregisterDragDrop(SWND swnd) override;

protected:
    void OnDrawBkgnd(SRenderTarget& rt) override;
    // A row has no content of its own: its skin is its background.
    void OnDrawContent(SRenderTarget& /*rt*/) override {}

private:
    ISwndContainer* HostContainer() const { return m_pFrmHost != nullptr ? m_pFrmHost->GetContainer() : nullptr; }
    void SetHover(SWND swnd, const CPoint& pt);

    SWindow* m_pFrmHost;                // owner, not owned
    IItemContainer* m_pItemContainer;   // the list, not owned
    LPARAM m_lpItemIndex = -1;
    SWND m_focus = 0;
    SWND m_capture = 0;
    SWND m_hover = 0;
};

}  // namespace SOUI
