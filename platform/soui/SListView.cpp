/*
 * Shows an adapter's rows on reused panels and keeps the scroll bar, the hovered panel and the
 * current row in step with them. Changes of data, scale, size or scroll position lead to
 * UpdateVisibleItems, which asks the locator for the rows in view, binds panels to them and has
 * the adapter fill them. With flexible heights the measured rows change the locator's total, so
 * the pass may be repeated. Mouse messages are offered to the row panels before the base class,
 * and a panel's click event comes back as SetSel. A locator must be set before an adapter can be
 * attached.
 */
#include "SListView.h"

#include <algorithm>

#include "SEventSlot.h"
#include "SEvents.h"
#include "ListViewTemplate.h"
#include "ObjRefSlot.h"
#include "SRenderTarget.h"
#include "TObjRefImpl.h"

namespace SOUI {

namespace {
// Panels are laid out this tall before a flexible row is measured.
constexpr int kUnmeasuredHeight = 100000;
// A flexible list re-measures at most this often per layout: heights may keep changing the bar.
constexpr int kMaxMeasurePasses = 4;
}  // namespace

// Passes the adapter's notifications on to the list. It is a separate counted object with a plain
// pointer back, so it must be unregistered before the list goes. A change of a single row is
// handled like a change of the whole data set.
class SListView::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit Observer(SListView* list) : m_list(list) {}
    void onChanged() override { m_list->onDataSetChanged(); }
    void onInvalidated() override { m_list->onDataSetInvalidated(); }
    void onItemChanged(int /*iItem*/) override { m_list->onDataSetChanged(); }

private:
    SListView* m_list;
};

// The callback given to the panel pool subscribes the list to a panel's click event, which is how
// a click on a row reaches OnItemClick.
SListView::SListView()
    : m_observer(new Observer(this)),
      m_panels(this, this, [this](SItemPanel& panel) {
          panel.SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SListView::OnItemClick, this));
      }) {
    SetFocusable(TRUE);
    m_evtSet.AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    m_evtSet.AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
}

SListView::~SListView() {
    // Detaching comes first because it works through the locator and the observer, which are
    // released after it.
    SetAdapter(nullptr);
    if (m_locator != nullptr) m_locator->Release();
    m_observer->Release();
}

BOOL SListView::InitFromXml(pugi::xml_node node) {
    if (!SPanel::InitFromXml(node)) return FALSE;
    const pugi::xml_node tpl = node.child("template");
    if (!tpl) return TRUE;
    // The template is copied into a document of the list's own, since a pugixml node is just a
    // handle into the document that holds it. The reset keeps GetTemplate, which takes the first
    // child, from finding an earlier template.
    m_xmlTemplate.reset();
    m_xmlTemplate.append_copy(tpl);
    m_panels.SetTemplate(GetTemplate());
    IListViewItemLocator* locator =
        CreateTemplateItemLocator(tpl, TemplateSize(tpl, "dividerSize", L"0"), GetScale());
    SetItemLocator(locator);
    // SetItemLocator holds its own reference, so the one from creation is given back here.
    locator->Release();
    return TRUE;
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    AssignObjRef(m_locator, locator);
    if (m_locator == nullptr) return;
    // The locator must know the adapter before the rows are laid out, because their positions are
    // read from it. Without an adapter the call below does nothing.
    m_locator->SetAdapter(m_adapter);
    onDataSetChanged();
}

void SListView::DropAllPanels() {
    // The hover pointer refers to one of the pool's panels, so it is cleared before they are
    // dropped.
    m_pHover = nullptr;
    m_panels.Reset(0);
    m_iFirstVisible = -1;
}

// Without a locator nothing is changed. Setting the same adapter again is a full restart: the
// observer is taken off and registered once more, and the panels are made anew. The current row is
// reset without an event.
BOOL SListView::SetAdapter(ILvAdapter* adapter) {
    if (m_locator == nullptr) return FALSE;
    if (m_adapter != nullptr) {
        // The old adapter must lose the observer and its panels while the list still holds the
        // reference to it.
        m_adapter->unregisterDataSetObserver(m_observer);
        DropAllPanels();
    }
    if (adapter != m_adapter) AssignObjRef(m_adapter, adapter);
    m_locator->SetAdapter(m_adapter);
    m_iSelItem = -1;
    if (m_adapter == nullptr) {
        UpdateScrollBar();
        Invalidate();
        return TRUE;
    }
    // The adapter reads the template before it is asked for its view types, and the pool is set up
    // for those types before the layout requests the first panel.
    m_adapter->InitByTemplate(GetTemplate());
    m_adapter->registerDataSetObserver(m_observer);
    m_panels.Reset(m_adapter->getViewTypeCount());
    onDataSetChanged();
    return TRUE;
}

void SListView::onDataSetChanged() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    // The locator goes first, since the scroll range and the row positions below are read from it.
    m_locator->OnDataSetChanged();
    // The current row is kept by number, not by content. If ten rows shrink to nine, a current row
    // of 9 becomes -1, without an event.
    if (m_iSelItem >= m_adapter->getCount()) m_iSelItem = -1;
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::onDataSetInvalidated() {
    // The rebuild waits for the next OnPaint, so several invalidations in a row cost one layout.
    m_bPendingRebuild = true;
    Invalidate();
}

// Turns the locator's position, counted from the top of the list, into host coordinates: a row at
// 300 with scroll position 250 and the client top at 10 starts at 60. Needs a locator.
CRect SListView::RowRect(int iItem) const {
    const CRect client = GetClientRect();
    const int top = client.top + m_locator->Item2Position(iItem) - GetScrollPos(TRUE);
    return CRect(client.left, top, client.right, top + m_locator->GetItemHeight(iItem));
}

void SListView::UpdateScrollBar() {
    const CRect area = GetClientRectWithScrollBars();
    const int total = m_locator != nullptr ? m_locator->GetTotalHeight() : 0;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    // The position is left out of the mask, so the vertical bar keeps its place when the range
    // changes.
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nPage = static_cast<UINT>(std::max(0, area.Height()));
    // The maximum is inclusive. 500 pixels of rows in a page of 200 give 0 to 499, and the last
    // position is 499 - 200 + 1 = 300. Rows shorter than the page give a range of exactly one
    // page, with nothing to scroll.
    si.nMax = std::max(total, area.Height()) - 1;
    SetScrollInfo(si, TRUE);
    // The vertical bar may have taken width: the horizontal one never shows.
    const CRect client = GetClientRect();
    si.nPage = static_cast<UINT>(std::max(0, client.Width()));
    si.nMax = std::max(0, client.Width() - 1);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nPos = 0;
    SetScrollInfo(si, FALSE);
    Invalidate();
}

bool SListView::LayoutVisibleOnce() {
    const int totalBefore = m_locator->GetTotalHeight();
    // The hovered row is remembered by number, because its panel may serve another row after this
    // pass. The pointer is set again below if the row is still shown.
    const LPARAM hoverRow = m_pHover != nullptr ? m_pHover->GetItemIndex() : -1;
    m_pHover = nullptr;

    const int scroll = GetScrollPos(TRUE);
    const int page = GetClientRect().Height();
    const int width = GetClientRect().Width();
    const int count = m_adapter->getCount();
    const int first = m_locator->Position2Item(scroll);
    int y = first >= 0 ? m_locator->Item2Position(first) : 0;
    // The range is estimated from the heights known before this pass, while the loop goes by the
    // measured ones. With a page of 100 and rows assumed 20 high it ends at row 4, but if they
    // measure 50 the loop stops after row 1.
    const int lastRow = m_locator->Position2Item(scroll + page - 1);
    m_panels.BeginPass(first, lastRow >= 0 ? lastRow : count - 1, static_cast<int>(hoverRow));
    for (int r = first; r >= 0 && r < count && y < scroll + page; ++r) {
        DWORD state = 0;
        if (r == hoverRow) state |= WndState_Hover;
        if (r == m_iSelItem) state |= WndState_Check;
        SItemPanel* panel = m_panels.Show(r, m_adapter->getItemViewType(r, state));
        SEventSet* events = panel->GetEventSet();
        // A reused panel still carries the state of its former row. The state bits are replaced
        // with the panel's events muted, so that this switch is not reported as a change in the
        // row.
        events->setMutedState(TRUE);
        panel->ModifyState(state, 0xFF & ~state);
        events->setMutedState(FALSE);
        if ((state & WndState_Hover) != 0) m_pHover = panel;
        // Panels are laid out at the origin, as OnPaint and OnItemGetRect supply the real place
        // through RowRect. A flexible row first gets far more height than it needs, so its content
        // is not squeezed before measuring.
        panel->Move(CRect(0, 0, width, m_locator->IsFixHeight() ? m_locator->GetItemHeight(r) : kUnmeasuredHeight));
        m_adapter->getView(r, panel, GetTemplate());
        if (!m_locator->IsFixHeight()) {
            const CSize sz = m_adapter->getViewDesiredSize(r, panel, CRect(0, 0, width, kUnmeasuredHeight));
            // The measured height goes into the locator and is read back for the final size, so
            // the panel agrees with what RowRect will report.
            m_locator->SetItemHeight(r, sz.cy);
            panel->Move(CRect(0, 0, width, m_locator->GetItemHeight(r)));
        } else {
            panel->UpdateChildrenPosition();
        }
        y += m_locator->GetItemHeight(r) + m_locator->GetDividerSize();
    }
    m_panels.EndPass(static_cast<int>(hoverRow));
    m_iFirstVisible = m_panels.Visible().empty() ? -1 : first;
    // Fixed rows cannot change the total, so for them one pass is enough.
    return !m_locator->IsFixHeight() && m_locator->GetTotalHeight() != totalBefore;
}

void SListView::UpdateVisibleItems() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    m_bPendingRebuild = false;
    // A changed total may show or hide the vertical bar, which changes the width the rows were
    // measured at; hence another pass. The limit ends the loop when heights and bar keep
    // influencing each other.
    for (int pass = 0; pass < kMaxMeasurePasses && LayoutVisibleOnce(); ++pass) UpdateScrollBar();
    Invalidate();
}

SItemPanel* SListView::GetItemPanel(int iItem) const { return m_panels.Find(iItem); }

int SListView::GetPanelCount() const { return m_panels.Count(); }

int SListView::HitTest(const CPoint& pt) const {
    const SItemPanel* panel = PanelAt(pt);
    return panel != nullptr ? static_cast<int>(panel->GetItemIndex()) : -1;
}

SItemPanel* SListView::PanelAt(const CPoint& pt) const {
    // A row at the edge can reach beyond the client area, and a point out there must not hit it.
    if (!GetClientRect().PtInRect(pt)) return nullptr;
    return m_panels.PanelAt(pt);
}

// The first event is fired before anything changes, so a cancel leaves the old row current; the
// second follows once index and panels are updated. Rows without a panel need no work here,
// because LayoutVisibleOnce sets the check state from m_iSelItem when they come into view.
void SListView::SetSel(int iItem, BOOL bNotify) {
    const int count = m_adapter != nullptr ? m_adapter->getCount() : 0;
    if (iItem < 0 || iItem >= count) iItem = -1;
    if (iItem == m_iSelItem) return;
    const int old = m_iSelItem;
    if (bNotify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = iItem;
        FireEvent(evt);
        if (evt.bCancel) return;
    }
    m_iSelItem = iItem;
    if (SItemPanel* p = GetItemPanel(old)) {
        p->ModifyState(0, WndState_Check);
        InvalidateRect(RowRect(old));
    }
    if (SItemPanel* p = GetItemPanel(iItem)) {
        p->ModifyState(WndState_Check, 0);
        InvalidateRect(RowRect(iItem));
    }
    if (bNotify) {
        EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = iItem;
        FireEvent(evt);
    }
}

void SListView::EnsureVisible(int iItem) {
    if (m_adapter == nullptr || iItem < 0 || iItem >= m_adapter->getCount()) return;
    const int top = m_locator->Item2Position(iItem);
    const int bottom = top + m_locator->GetItemHeight(iItem);
    const int page = GetClientRect().Height();
    const int pos = GetScrollPos(TRUE);
    int newPos = pos;
    // A row above the page, or taller than it, is aligned by its top; one below is aligned by its
    // bottom. With a page of 100 at position 0, a row at 120 to 150 gives 150 - 100 = 50.
    if (top < pos || bottom - top > page) {
        newPos = top;
    } else if (bottom > pos + page) {
        newPos = bottom - page;
    }
    if (newPos == pos) return;
    // Going through OnScroll also lays out panels for the rows that come into view.
    OnScroll(TRUE, SB_THUMBPOSITION, newPos);
}

BOOL SListView::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    if (!SPanel::OnScroll(bVertical, uCode, nPos)) return FALSE;
    UpdateVisibleItems();
    return TRUE;
}

int SListView::GetScrollLineSize(BOOL bVertical) const {
    if (!bVertical || m_locator == nullptr) return SPanel::GetScrollLineSize(bVertical);
    return m_locator->GetScrollLineSize();
}

void SListView::OnRelayout(const CRect& rcWnd) {
    SPanel::OnRelayout(rcWnd);
    // The scroll bar comes before the rows, because it decides the client width they are laid out
    // in.
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::OnPaint(SRenderTarget& rt) {
    SPanel::OnPaint(rt);
    // A postponed rebuild must be done before drawing, or the panels would still show the old
    // data.
    if (m_bPendingRebuild) UpdateVisibleItems();
    const CRect client = GetClientRect();
    rt.PushClipRect(client);
    for (const SItemPanelPool::Shown& info : m_panels.Visible()) {
        const CRect rc = RowRect(static_cast<int>(info.panel->GetItemIndex()));
        CRect shown;
        if (shown.IntersectRect(rc, client)) info.panel->Draw(rt, rc);
    }
    rt.PopClip();
}

void SListView::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    // Locator and panels need the new scale before the rows are measured again by the last call.
    if (m_locator != nullptr) m_locator->SetScale(GetScale());
    m_panels.SendScale(GetScale());
    onDataSetChanged();
}

// --- IItemContainer ---

void SListView::OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) { m_panels.SetCapture(pItem, bCapture); }

BOOL SListView::OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const {
    const LPARAM row = pItem->GetItemIndex();
    if (row < 0 || m_locator == nullptr) return FALSE;
    rcItem = RowRect(static_cast<int>(row));
    return TRUE;
}

// Just the children are placed again within the panel's present size; the row's height is not
// measured anew.
void SListView::OnItemRequestRelayout(SItemPanel* pItem) { pItem->UpdateChildrenPosition(); }

// --- input ---

bool SListView::OnItemClick(EventArgs* evt) {
    const auto* panel = static_cast<const SItemPanel*>(evt->sender);
    const int row = static_cast<int>(panel->GetItemIndex());
    if (row != m_iSelItem) SetSel(row, TRUE);
    return true;
}

// The old panel gets its leave message while it is still the hovered one, then the state bit moves
// over. Layout passes set m_pHover directly instead, without a leave message.
void SListView::SetHoverItem(SItemPanel* panel) {
    if (panel == m_pHover) return;
    if (m_pHover != nullptr) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->ModifyState(0, WndState_Hover);
    }
    m_pHover = panel;
    if (m_pHover != nullptr) m_pHover->ModifyState(WndState_Hover, 0);
}

// TRUE means the base class must not see the message, which includes one over the empty space
// below the rows. A panel holding the capture gets the messages wherever the pointer is, even over
// a scroll bar.
BOOL SListView::RelayToItem(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A press on a bar, and the drag that follows it, are the panel's.
    const SWND cap = GetContainer() != nullptr ? GetContainer()->GetCapture() : 0;
    SItemPanel* captured = m_panels.GetCapture();
    // The list holds the host's capture but no row does, so this is a drag the base class started,
    // such as on a scroll bar.
    if (captured == nullptr && cap == GetSwnd()) return FALSE;
    BOOL vertical = FALSE;
    if (captured == nullptr && HitScrollBar(pt, &vertical) != kPartNone) {
        SetHoverItem(nullptr);
        return FALSE;
    }
    SItemPanel* panel = captured != nullptr ? captured : PanelAt(pt);
    if (msg == WM_MOUSEMOVE) SetHoverItem(panel);
    if (panel == nullptr) return TRUE;
    SItemPanelPool::Forward(panel, msg, wParam, pt);
    // A panel lets go of its widget's capture without releasing the host's: that is done here.
    if (msg == WM_LBUTTONUP && m_panels.GetCapture() == nullptr && cap == GetSwnd()) ReleaseCapture();
    return TRUE;
}

BOOL SListView::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        if (RelayToItem(msg, wParam, lParam)) {
            lResult = 0;
            return TRUE;
        }
        break;
    default:
        break;
    }
    return SPanel::ProcessSwndMessage(msg, wParam, lParam, lResult);
}

SStringW SListView::GetPointerCursorName() const { return m_panels.CursorName(m_pHover, GetCursorName()); }

SWND SListView::GetHoverTip(SStringW* text, CRect* rc) const {
    if (m_pHover != nullptr) {
        if (const SWND owner = m_pHover->GetInnerHoverTip(text, rc); owner != 0) return owner;
    }
    return SPanel::GetHoverTip(text, rc);
}

void SListView::OnMouseLeave() {
    SetHoverItem(nullptr);
    SPanel::OnMouseLeave();
}

int SListView::KeyTarget(UINT nChar) {
    const int count = m_adapter != nullptr ? m_adapter->getCount() : 0;
    if (count <= 0) return -1;
    const int sel = m_iSelItem;
    const int page = GetClientRect().Height();
    switch (nChar) {
    case VK_UP:
        return sel < 0 ? 0 : std::max(0, sel - 1);
    case VK_DOWN:
        return sel < 0 ? 0 : std::min(count - 1, sel + 1);
    case VK_HOME:
        return 0;
    case VK_END:
        return count - 1;
    case VK_PRIOR:
    // Paging goes by pixels, so it works with rows of different heights. With rows 30 high, no
    // divider, a page of 100 and row 5 current, the start is 150: Page Down looks at 250 and finds
    // row 8, Page Up looks at 50 and finds row 1. A position behind the last row gives the last
    // row.
    case VK_NEXT: {
        if (sel < 0) return 0;
        const int from = m_locator->Item2Position(sel);
        const int to = nChar == VK_PRIOR ? from - page : from + page;
        if (to <= 0) return 0;
        const int row = m_locator->Position2Item(to);
        return row < 0 ? count - 1 : row;
    }
    default:
        return -1;
    }
}

void SListView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    const int target = KeyTarget(nChar);
    if (target < 0) {
        SPanel::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    SetSel(target, TRUE);
    // The current row is used instead of the target, because a subscriber may have cancelled the
    // move; -1 is ignored by EnsureVisible.
    EnsureVisible(m_iSelItem);
}

}  // namespace SOUI
