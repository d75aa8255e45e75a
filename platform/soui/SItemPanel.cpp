/*
 * Makes one list row the root and the container of its own widget tree. Mouse messages enter
 * through DoFrameEvent, which updates the hover, may move the focus and sends the message to the
 * captured widget or the one under the point. Hover, focus and capture are kept as handles and
 * looked up before use, because a handler may have destroyed the widget. Capture changes and
 * relayout requests go to the item container; timers, timelines and drop targets go to the frame
 * host's container and return FALSE when there is none. Painting and invalidation shift between
 * panel and host coordinates.
 */
#include "SItemPanel.h"

#include <algorithm>

#include "SEvents.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

SItemPanel::SItemPanel(SWindow* pFrameHost, IItemContainer* pItemContainer)
    : m_pFrmHost(pFrameHost), m_pItemContainer(pItemContainer) {
    // The panel is its own tree's container, so focus, capture and invalidation of the widgets
    // inside arrive at the overrides below.
    SetContainer(this);
    m_evtSet.AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
}

SItemPanel::~SItemPanel() {
    // The host must not keep delivering to a capture or timers of a tree that is gone.
    if (m_capture != 0 && m_pItemContainer != nullptr) m_pItemContainer->OnItemSetCapture(this, FALSE);
}

CRect SItemPanel::GetItemRect() const {
    CRect rc;
    if (m_pItemContainer == nullptr || !m_pItemContainer->OnItemGetRect(this, rc)) return CRect();
    return rc;
}

LRESULT SItemPanel::DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (uMsg == WM_MOUSELEAVE) {
        // Clears the hover even while a widget holds the capture. The message itself goes no
        // further; SetHover sends the widget that was hovered its own WM_MOUSELEAVE.
        SetHover(0, pt);
        return 0;
    }
    // A captured widget may be gone by now. Its stale handle would be chosen as the target below,
    // and the message would reach nobody.
    if (m_capture != 0 && SWindow::GetWindowFromSwnd(m_capture) == nullptr) m_capture = 0;
    if (uMsg == WM_MOUSEMOVE) {
        SWND hover = SwndFromPoint(pt);
        // During a capture only the captured widget can be hovered: with the pointer outside its
        // rectangle the hover is 0, even above another widget.
        if (m_capture != 0) {
            const SWindow* cap = SWindow::GetWindowFromSwnd(m_capture);
            hover = cap != nullptr && cap->GetWindowRect().PtInRect(pt) ? m_capture : 0;
        }
        SetHover(hover, pt);
    }
    // Fired before the press is delivered and before the disabled test, so a press on a disabled
    // widget still counts as a click on the row.
    if (uMsg == WM_LBUTTONDOWN) {
        EventItemPanelClick evt(this);
        FireEvent(evt);
    }
    // Looked up only now, because the hover messages and the click event above can change the tree
    // or the capture.
    const SWND target = m_capture != 0 ? m_capture : SwndFromPoint(pt);
    SWindow* w = SWindow::GetWindowFromSwnd(target);
    if (w == nullptr || w->IsDisabled(TRUE)) return 0;
    if ((uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) && w->IsFocusable()) {
        OnSetSwndFocus(target);
        // The focus change ran handlers that may have destroyed the widget, so the pointer is
        // fetched again from its handle.
        w = SWindow::GetWindowFromSwnd(target);
        if (w == nullptr) return 0;
    }
    return w->SSendMessage(uMsg, wParam, lParam);
}

void SItemPanel::SetHover(SWND swnd, const CPoint& pt) {
    if (swnd == m_hover) return;
    const SWND old = m_hover;
    // Stored before the messages go out, so a handler that asks for the hover sees the new widget.
    // A disabled widget can be the hovered one, yet it is sent neither message.
    m_hover = swnd;
    if (SWindow* w = SWindow::GetWindowFromSwnd(old); w != nullptr && !w->IsDisabled(TRUE)) {
        w->SSendMessage(WM_MOUSELEAVE);
    }
    if (SWindow* w = SWindow::GetWindowFromSwnd(swnd); w != nullptr && !w->IsDisabled(TRUE)) {
        w->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    }
}

SWND SItemPanel::GetInnerHoverTip(SStringW* text, CRect* rc) const {
    for (const SWindow* w = SWindow::GetWindowFromSwnd(m_hover); w != nullptr; w = w->GetParent()) {
        const SWND owner = w->GetHoverTip(text, rc);
        if (owner != 0) {
            const CRect rcItem = GetItemRect();
            // The tip's rectangle comes in panel coordinates: top 5 in a row at top 60 becomes 65.
            // Both pointers are handed on to the widgets, and rc is written here, so it must not
            // be null.
            rc->OffsetRect(rcItem.left, rcItem.top);
            return owner;
        }
        // The panel itself is tried last; the walk must not go on to a parent outside the row.
        if (w == this) break;
    }
    return 0;
}

SStringW SItemPanel::GetInnerCursorName() const {
    const SWindow* w = SWindow::GetWindowFromSwnd(m_capture != 0 ? m_capture : m_hover);
    if (w == nullptr || w->IsDisabled(TRUE)) return SStringW();
    return w->GetPointerCursorName();
}

void SItemPanel::InitFromTemplate(pugi::xml_node tpl) {
    if (tpl) ApplyXmlAttributes(tpl);
}

int SItemPanel::RowSkinIndex(DWORD state) {
    // The order of the tests is the priority: disabled beats selected or pressed, which beat
    // hover. A selected row under the pointer gives 2.
    if ((state & WndState_Disable) != 0) return 3;
    if ((state & (WndState_Check | WndState_PushDown)) != 0) return 2;
    return (state & WndState_Hover) != 0 ? 1 : 0;
}

void SItemPanel::OnDrawBkgnd(SRenderTarget& rt) {
    const DWORD state = IsDisabled(TRUE) ? (GetState() | WndState_Disable) : GetState();
    SSkinObjBase* skin = GetBkgndSkin();
    if (skin == nullptr) skin = GetSkin();
    if (skin != nullptr) {
        // A skin without a disabled frame shows a disabled row as it would be enabled.
        int index = RowSkinIndex(state);
        // With three frames a disabled selected row goes from 3 to 2. The cap in the next line
        // serves shorter skins: with two frames that row is drawn with frame 1.
        if (index >= skin->GetStates()) index = RowSkinIndex(state & ~WndState_Disable);
        skin->DrawByIndex(rt, GetWindowRect(), std::min(index, skin->GetStates() - 1));
        return;
    }
    COLORREF cr = 0;
    // A colour that is not set falls through to the next: a selected row without colorselected
    // uses colorhover when hovered, then colornormal, and at last the base class's background.
    const bool selected = (state & WndState_Check) != 0 && GetColorAttr(L"colorselected", &cr);
    const bool hover = !selected && (state & WndState_Hover) != 0 && GetColorAttr(L"colorhover", &cr);
    if (selected || hover || GetColorAttr(L"colornormal", &cr)) {
        rt.FillRect(GetWindowRect(), cr);
        return;
    }
    SWindow::OnDrawBkgnd(rt);
}

void SItemPanel::Draw(SRenderTarget& rt, const CRect& rcItem) {
    cairo_t* cr = rt.GetCairo();
    cairo_save(cr);
    // Moves the origin to the row so the tree can paint from 0,0; the save and restore around it
    // keep the shift out of what is drawn next.
    cairo_translate(cr, rcItem.left, rcItem.top);
    PaintTree(rt, CRect(0, 0, rcItem.Width(), rcItem.Height()));
    cairo_restore(cr);
}

HWND SItemPanel::GetHostHwnd() const {
    const ISwndContainer* c = HostContainer();
    return c != nullptr ? c->GetHostHwnd() : nullptr;
}

BOOL SItemPanel::OnFireEvent(EventArgs& evt) {
    if (m_pFrmHost == nullptr) return FALSE;
    return m_pFrmHost->FireEvent(evt);
}

void SItemPanel::OnSetSwndFocus(SWND swnd) {
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    // Changed before the old widget is told, so its handler already sees the new focus and a
    // repeated request for the same widget returns at once.
    m_focus = swnd;
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_KILLFOCUS, static_cast<WPARAM>(swnd));
    // The handler of WM_KILLFOCUS may have moved the focus again; that nested call sent its own
    // messages, so this one must stop. Clearing the focus also ends here, without touching the
    // host's focus.
    if (m_focus != swnd || swnd == 0) return;
    // Keys reach the inner widget through the list, so the list takes the host's focus.
    if (m_pFrmHost != nullptr && !m_pFrmHost->IsFocused()) m_pFrmHost->SetFocus();
    if (SWindow* w = SWindow::GetWindowFromSwnd(swnd)) w->SSendMessage(WM_SETFOCUS, static_cast<WPARAM>(old));
}

SWND SItemPanel::OnSetSwndCapture(SWND swnd) {
    const SWND old = m_capture;
    // The previous holder is returned but not notified here; WM_CAPTURECHANGED is sent only on
    // release.
    m_capture = swnd;
    if (m_pItemContainer != nullptr) m_pItemContainer->OnItemSetCapture(this, TRUE);
    return old;
}

BOOL SItemPanel::OnReleaseSwndCapture() {
    const SWND old = m_capture;
    // Cleared first, so the container and the widget see no capture when they ask during the calls
    // below.
    m_capture = 0;
    if (m_pItemContainer != nullptr) m_pItemContainer->OnItemSetCapture(this, FALSE);
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_CAPTURECHANGED);
    return TRUE;
}

BOOL SItemPanel::RegisterTimelineHandler(ITimelineHandler* handler) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->RegisterTimelineHandler(handler) : FALSE;
}

BOOL SItemPanel::UnregisterTimelineHandler(ITimelineHandler* handler) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->UnregisterTimelineHandler(handler) : FALSE;
}

BOOL SItemPanel::SetSwndTimer(SWND swnd, char id, UINT elapseMs) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->SetSwndTimer(swnd, id, elapseMs) : FALSE;
}

BOOL SItemPanel::KillSwndTimer(SWND swnd, char id) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->KillSwndTimer(swnd, id) : FALSE;
}

void SItemPanel::OnInvalidateRect(const CRect& rc) {
    if (m_pFrmHost == nullptr || !IsVisible()) return;
    const CRect rcItem = GetItemRect();
    if (rcItem.IsRectEmpty()) return;
    CRect rcHost = rc;
    rcHost.OffsetRect(rcItem.left, rcItem.top);
    // Clipped to the row, so a widget reaching past the row's edge does not repaint its
    // neighbours: panel area 10 to 50 in a row of height 30 at top 60 becomes 70 to 90.
    rcHost.IntersectRect(rcHost, rcItem);
    if (!rcHost.IsRectEmpty()) m_pFrmHost->InvalidateRect(rcHost);
}

void SItemPanel::OnRelayoutRequested() {
    if (m_pItemContainer != nullptr) m_pItemContainer->OnItemRequestRelayout(this);
}

SMessageLoop* SItemPanel::GetMsgLoop() {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->GetMsgLoop() : nullptr;
}

BOOL SItemPanel::RegisterDragDrop(SWND swnd, IDropTarget* pDropTarget) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->RegisterDragDrop(swnd, pDropTarget) : FALSE;
}

BOOL SItemPanel::UnregisterDragDrop(SWND swnd) {
    ISwndContainer* c = HostContainer();
    return c != nullptr ? c->UnregisterDragDrop(swnd) : FALSE;
}

}  // namespace SOUI
