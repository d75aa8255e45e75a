/*
 * Shows an adapter's rows as a virtual list below a header: panels are laid out for the rows in
 * view and drawn at positions worked out from the scroll offset. The locator converts between row
 * numbers and content offsets, the pool hands out panels, and the adapter fills them and holds the
 * selection. A data change goes through the locator, the scroll bars, the header and then the
 * visible rows, because each step reads results of the earlier ones. Mouse messages for the rows
 * meet in one handler that chooses between selecting, a rubber band, dragging selected rows and
 * forwarding to a panel.
 */
#include "SMCListViewEx.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "ListViewTemplate.h"
#include "ObjRefSlot.h"
#include "SMCListViewDataSetObserverEx.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// Panels are laid out this tall before a flexible row is measured.
constexpr int kUnmeasuredHeight = 100000;
// Flexible rows may keep moving the bar: the layout is repeated at most this often.
constexpr int kMaxMeasurePasses = 4;
// Rows of no height show nothing; more than this many in a row end the visible rows.
constexpr int kMaxEmptyRows = 64;

constexpr WPARAM kKeyBits = MK_SHIFT | MK_CONTROL;

// Takes the corners in either order, so a band dragged up or left still has its edges sorted:
// (50,80) and (20,30) give (20,30,50,80).
CRect Spanned(const CPoint& a, const CPoint& b) {
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Colours here carry their alpha in the top byte: 0x80112233 has an alpha of 0x80.
BYTE AlphaOf(COLORREF c) { return static_cast<BYTE>((c >> 24) & 0xFF); }
COLORREF WithAlpha(COLORREF c, BYTE a) { return (c & 0x00FFFFFFu) | (static_cast<COLORREF>(a) << 24); }

// Asks the application object for the colour when there is one, and otherwise uses the plain
// parser, so colour attributes also work without an application.
bool ParseColorValue(const SStringW& value, COLORREF* out) {
    if (const SApplication* app = SApplication::getSingletonPtr()) return app->GetColor(value, out);
    return SNamedColor::ParseColor(value, out);
}

}  // namespace

// The destructor's Release pairs with the observer created here. The callback handed to the pool
// subscribes the list to a panel's click event, which is how OnItemClick learns of clicks on rows.
SMCListViewEx::SMCListViewEx()
    : m_observer(new SMCListViewDataSetObserverEx(this)),
      m_panels(this, this, [this](SItemPanel& panel) {
          panel.SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SMCListViewEx::OnItemClick, this));
      }) {
    SetFocusable(TRUE);
    m_evtSet.AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    m_evtSet.AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
}

// Panels go first, while adapter and locator still exist. The observer is unregistered before
// either reference is dropped, so an adapter that outlives the list holds no pointer back to it.
SMCListViewEx::~SMCListViewEx() {
    DropAllPanels();
    if (m_adapter != nullptr) {
        m_adapter->unregisterDataSetObserver(m_observer);
        m_adapter->Release();
    }
    m_observer->Release();
    if (m_locator != nullptr) m_locator->Release();
}

// --- attributes and creation ---

HRESULT SMCListViewEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Names are compared in lower case, but an attribute passed on to the base class keeps its
    // original spelling.
    const SStringW name = LowerName(nameIn);
    int n = 0;
    if (name == L"headerheight") {
        SLayoutSize sz;
        // Parsed into a temporary, so a bad value fails and leaves the old height in place.
        if (!sz.Parse(value)) return E_FAIL;
        m_headerHeight = sz;
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"dividersize") {
        SLayoutSize sz;
        if (!sz.Parse(value)) return E_FAIL;
        // The rows learn this size when InitFromXml hands it to a new locator; a locator that
        // already exists is not told here.
        m_dividerSize = sz;
        return S_OK;
    }
    if (name == L"dividerskin") {
        m_dividerSkin = value;
        Invalidate();
        return S_OK;
    }
    if (name == L"colorswapline" || name == L"colordropbk") {
        COLORREF c = 0;
        if (!ParseColorValue(value, &c)) return E_FAIL;
        (name == L"colorswapline" ? m_crSwapLine : m_crDropBk) = c;
        return S_OK;
    }
    if (name == L"hscrollshow" || name == L"vscrollshow") {
        (name == L"hscrollshow" ? m_bHScrollShow : m_bVScrollShow) = ParseBool(value);
        return S_OK;
    }
    // These names share one integer parse below; a name not matched so far belongs to the base
    // class.
    const bool intAttr = name == L"hottrack" || name == L"wanttab" || name == L"canswapitem" ||
                         name == L"dropbkalpha" || name == L"droplineheight";
    if (!intAttr) return SPanel::SetAttribute(nameIn, value, bLoading);
    if (!ParseInt(value, &n)) return E_FAIL;
    if (name == L"hottrack") m_hotTrack = n;
    if (name == L"wanttab") m_bWantTab = n != 0;
    if (name == L"canswapitem") m_bCanSwapItem = n != 0;
    // Clamped before narrowing to a byte: 300 is kept as 255 instead of wrapping to 44, and -5
    // becomes 0.
    if (name == L"dropbkalpha") m_dropBkAlpha = static_cast<BYTE>(std::clamp(n, 0, 255));
    if (name == L"droplineheight") {
        m_dropLineHeight = std::max(0, n);
        Invalidate();
    }
    return S_OK;
}

// The base runs first because the header is then looked for among the existing children; without a
// header the call fails. A template is optional, but it is what creates the locator here, and
// SetAdapter refuses to work without one.
BOOL SMCListViewEx::InitFromXml(pugi::xml_node node) {
    if (!SPanel::InitFromXml(node)) return FALSE;
    if (const pugi::xml_node tpl = node.child("template")) {
        m_xmlTemplate.reset();
        // A deep copy, so the template does not depend on the lifetime of the caller's XML
        // document.
        m_xmlTemplate.append_copy(tpl);
        m_panels.SetTemplate(GetTemplate());
        IListViewItemLocator* locator = CreateTemplateItemLocator(tpl, m_dividerSize, GetScale());
        SetItemLocator(locator);
        // The list holds its own reference after SetItemLocator, so the one from creation is given
        // back.
        locator->Release();
    }
    // Children are counted from 1, and the first header found is used.
    for (int i = 1; i <= GetChildrenCount() && m_pHeader == nullptr; ++i) {
        if (GetChild(i)->IsClass(L"header")) m_pHeader = static_cast<SHeaderCtrl*>(GetChild(i));
    }
    if (m_pHeader == nullptr) return FALSE;
    SStringW pos;
    pos.Format(L"0,0,-0,%d", GetHeaderHeightPx());
    m_pHeader->SetAttribute(L"pos", pos, TRUE);
    m_pHeader->SubscribeEvent(EVT_HEADER_CLICK, Subscriber(&SMCListViewEx::OnHeaderClick, this));
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMCHANGING, Subscriber(&SMCListViewEx::OnHeaderColumnsChanged, this));
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMSWAP, Subscriber(&SMCListViewEx::OnHeaderColumnsChanged, this));
    return TRUE;
}

// Null is accepted and leaves the list without a locator, a state the layout methods check for. A
// new locator gets the current adapter before the refresh, because the refresh measures rows
// through it.
void SMCListViewEx::SetItemLocator(IListViewItemLocator* locator) {
    AssignObjRef(m_locator, locator);
    if (m_locator == nullptr) return;
    m_locator->SetAdapter(m_adapter);
    onDataSetChanged();
}

// The hover pointer refers to a panel of the pool, so it is cleared before the pool is emptied. A
// first visible row of -1 tells painting and scrolling that no rows are laid out.
void SMCListViewEx::DropAllPanels() {
    m_pHover = nullptr;
    m_panels.Reset(0);
    m_iFirstVisible = -1;
}

// Returns false and changes nothing while there is no locator. Setting the same adapter again
// drops the panels and initialises and registers it anew; null detaches the old adapter and
// returns true.
bool SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
    if (m_locator == nullptr) return false;
    if (m_adapter != nullptr) {
        // The old adapter must be unregistered before the assignment below, which may give up the
        // last reference to it.
        m_adapter->unregisterDataSetObserver(m_observer);
        DropAllPanels();
    }
    if (adapter != m_adapter) AssignObjRef(m_adapter, adapter);
    m_locator->SetAdapter(m_adapter);
    if (m_adapter == nullptr) return true;
    m_adapter->InitByTemplate(GetTemplate());
    m_adapter->registerDataSetObserver(m_observer);
    m_panels.Reset(m_adapter->getViewTypeCount());
    onDataSetChanged();
    return true;
}

void SMCListViewEx::onDataSetChanged() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    m_locator->OnDataSetChanged();
    // The current row is dropped without an event: when 9 rows remain, a current row of 9 or more
    // becomes -1.
    if (m_iSelItem >= m_adapter->getCount()) m_iSelItem = -1;
    UpdateScrollBar();
    UpdateHeaderCtrl();
    // The bars read the header's total width, so they are computed once more after the header has
    // been moved.
    UpdateScrollBar();
    UpdateVisibleItems();
}

// Only sets a mark that OnPaint reads, so several invalidations before one paint share a single
// layout.
void SMCListViewEx::onDataSetInvalidated() {
    m_bPendingUpdate = true;
    Invalidate();
}

// --- layout ---

CRect SMCListViewEx::RowsArea() const {
    CRect rc = GetClientRect();
    // Clamped so that a header taller than the client area leaves an empty area and not a negative
    // height: a client from 0 to 20 with a header of 30 gives a top of 20.
    rc.top = std::min(rc.bottom, rc.top + GetHeaderHeightPx());
    return rc;
}

// Turns a content offset into window coordinates. With the client top at 0, a header of 24, a row
// at offset 100 and a scroll position of 40, the top is 0 + 24 + 100 - 40 = 84. Rows out of view
// get a rectangle outside the rows area, and the divider below a row is not included.
CRect SMCListViewEx::GetRowRect(int row) const {
    const CRect client = GetClientRect();
    if (m_locator == nullptr) return CRect();
    const int top = client.top + GetHeaderHeightPx() + m_locator->Item2Position(row) - GetScrollPos(TRUE);
    const int left = client.left - GetScrollPos(FALSE);
    return CRect(left, top, left + RowWidth(), top + m_locator->GetItemHeight(row));
}

int SMCListViewEx::RowWidth() const {
    // Columns narrower than the list leave a strip that still belongs to the row: its
    // highlight runs on to the scroll bar.
    const int columns = m_pHeader != nullptr ? m_pHeader->GetTotalWidth() : 0;
    // Columns 300 wide in a client area of 500 give rows of 500; columns 700 wide give rows of
    // 700, which scroll sideways.
    return std::max(columns, GetClientRect().Width());
}

// Decides both bars together, since each takes room from the other, and starts from the area
// including the bars so that the result does not depend on which are showing now. In an area of
// 200 by 100 with bars of 17, content 190 wide and 300 high needs the vertical bar; that leaves
// 183 for the columns, so the horizontal one appears too.
void SMCListViewEx::UpdateScrollBar() {
    if (m_locator == nullptr) return;
    const int contentW = m_pHeader != nullptr ? m_pHeader->GetTotalWidth() : 0;
    const int contentH = m_locator->GetTotalHeight();
    CRect area = GetClientRectWithScrollBars();
    area.top = std::min(area.bottom, area.top + GetHeaderHeightPx());
    const int cx = area.Width();
    const int cy = area.Height();
    const int sbw = GetSbWidth();

    SCROLLINFO vsi = GetScrollInfo(TRUE);
    SCROLLINFO hsi = GetScrollInfo(FALSE);
    vsi.fMask = hsi.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bool showV = false;
    bool showH = false;
    bool setV = true;
    // Without a bar the page covers the whole range and the position returns to 0, so no sideways
    // offset stays behind that the user could not scroll back.
    const auto fitH = [&](int page, bool show) {
        showH = show;
        hsi.nMin = 0;
        if (show) {
            // The maximum is inclusive: content 500 wide gives 0 to 499, and with a page of 200
            // the last position is 300.
            hsi.nMax = contentW - 1;
            hsi.nPage = static_cast<UINT>(std::max(page, 0));
        } else {
            hsi.nPos = 0;
            hsi.nMax = cx - 1;
            hsi.nPage = static_cast<UINT>(std::max(cx, 0));
        }
    };
    // The second half covers rows that fit only until the horizontal bar takes its strip: rows 95
    // high fit an area of 100, but not the 83 left above a bar of 17.
    const bool needV = cy < contentH || (cy < contentH + sbw && cx < contentW && m_bHScrollShow);
    if (needV) {
        if (m_bVScrollShow) {
            showV = true;
            vsi.nMin = 0;
            vsi.nMax = contentH - 1;
            vsi.nPage = static_cast<UINT>(std::max(cy, 0));
        } else {
            setV = false;  // the range stays as it was
        }
        if (m_bHScrollShow && cx - sbw < contentW) {
            vsi.nPage = static_cast<UINT>(std::max(cy - sbw, 0));
            fitH(cx - sbw, true);
        } else {
            fitH(cx, false);
        }
    } else {
        vsi.nMin = 0;
        vsi.nMax = cy - 1;
        vsi.nPage = static_cast<UINT>(std::max(cy, 0));
        vsi.nPos = 0;
        fitH(cx, m_bHScrollShow && cx < contentW);
    }
    if (setV) SetScrollInfo(vsi, TRUE);
    SetScrollInfo(hsi, FALSE);
    // The decision stands whatever the ranges alone would show.
    ShowScrollBar(SB_VERT, showV ? TRUE : FALSE);
    ShowScrollBar(SB_HORZ, showH ? TRUE : FALSE);
    Invalidate();
}

// Only the left edge moves out by the horizontal position, so the header scrolls with the cells
// while its right edge stays at the client's: a client from 0 to 400 at position 50 gives -50 to
// 400.
void SMCListViewEx::UpdateHeaderCtrl() {
    if (m_pHeader == nullptr) return;
    CRect rc = GetClientRect();
    rc.bottom = rc.top + GetHeaderHeightPx();
    rc.left -= GetScrollPos(FALSE);
    m_pHeader->Move(rc);
}

// Cells are found by the adapter's column name; a column without a matching child still takes up
// its width, so later cells stay under their labels. The adapter must be set, as it is while
// panels are being laid out. Coordinates start at 0 because a panel is shifted to its row only
// when drawn.
void SMCListViewEx::LayoutColumns(SItemPanel* panel) const {
    if (m_pHeader == nullptr) return;
    const int height = panel->GetWindowRect().Height();
    int x = 0;
    // Columns go by display order, so a swapped header moves its cells along.
    for (int order = 0; order < m_pHeader->GetItemCount(); ++order) {
        const int item = m_pHeader->GetItemByOrder(order);
        const int width = item >= 0 ? m_pHeader->GetItemWidth(item) : 0;
        if (SWindow* cell = panel->FindChildByName(m_adapter->GetColumnName(order), 1)) {
            // The header's text inset: a label and its cells start at one x, and a
            // right-aligned cell stays clear of the next column's text.
            cell->Move(m_pHeader->GetItemTextRect(CRect(x, 0, x + width, height)));
        }
        x += width;
    }
}

// Lays out one panel for each row from the scroll position down to the bottom of the area. Returns
// true when measuring flexible rows changed the total height, which means the bars are out of date
// and the pass must be repeated; with a fixed row height it returns false.
bool SMCListViewEx::LayoutVisibleOnce() {
    const int totalBefore = m_locator->GetTotalHeight();
    // The hover is remembered by row because a panel may serve another row after this pass. If
    // that row is not laid out again, the list ends up with no hovered panel.
    const int hoverRow = m_pHover != nullptr ? RowOf(m_pHover) : -1;
    m_pHover = nullptr;

    const int pos = GetScrollPos(TRUE);
    const int bottom = pos + RowsArea().Height();
    const int width = RowWidth();
    const int count = m_adapter->getCount();
    const int first = m_locator->Position2Item(pos);
    // Starts at the first row's own offset, so the part cut off at the top is counted too: with
    // undivided rows of 20 and a position of 50, row 2 starts at 40.
    int y = first >= 0 ? m_locator->Item2Position(first) : 0;
    const int lastRow = m_locator->Position2Item(bottom - 1);
    // When the area reaches past the content, no row lies at its bottom edge and the last row of
    // the data is used instead.
    m_panels.BeginPass(first, lastRow >= 0 ? lastRow : count - 1, hoverRow);
    int emptyRows = 0;
    for (int r = first; r >= 0 && r < count && y < bottom; ++r) {
        DWORD state = 0;
        if (r == hoverRow) state |= WndState_Hover;
        if (m_adapter->IsSelected(r)) state |= WndState_Check;
        SItemPanel* panel = m_panels.Show(r, m_adapter->getItemViewType(r, state));
        const bool fixed = m_locator->IsFixHeight();
        panel->Move(CRect(0, 0, width, fixed ? m_locator->GetItemHeight(r) : kUnmeasuredHeight));
        SEventSet* events = panel->GetEventSet();
        // Muted so that resetting a reused panel does not send state events for changes that no
        // user caused.
        events->setMutedState(TRUE);
        // A reused panel still carries the state of its former row, so the low eight bits are
        // cleared before this row's are set.
        panel->ModifyState(0, 0xFF);
        panel->ModifyState(state, 0);
        events->setMutedState(FALSE);
        if ((state & WndState_Hover) != 0) m_pHover = panel;
        // Called after size and state are set, so the adapter can read both while filling the
        // panel.
        m_adapter->getView(r, panel, GetTemplate());
        if (!fixed) {
            const CSize sz = m_adapter->getViewDesiredSize(r, panel, CRect(0, 0, width, kUnmeasuredHeight));
            m_locator->SetItemHeight(r, sz.cy);
            // The height is read back from the locator, so the panel matches what GetRowRect will
            // use later.
            panel->Move(CRect(0, 0, width, m_locator->GetItemHeight(r)));
        }
        panel->UpdateChildrenPosition();
        // Must follow the general child layout, which would otherwise move the cells away from
        // their columns again.
        LayoutColumns(panel);
        const int step = m_locator->GetItemHeight(r) + m_locator->GetDividerSize();
        // A row without height does not bring y closer to the bottom, so without this limit a long
        // run of such rows would get a panel each.
        if (step <= 0 && ++emptyRows > kMaxEmptyRows) break;
        y += step;
    }
    m_panels.EndPass(hoverRow);
    m_iFirstVisible = m_panels.Visible().empty() ? -1 : first;
    return !m_locator->IsFixHeight() && m_locator->GetTotalHeight() != totalBefore;
}

// New heights can show or hide a bar, which changes the width and the rows in view, so the pass is
// repeated until the total settles. The layout runs before the limit is tested, so there are at
// most five layouts and four updates of the bars.
void SMCListViewEx::UpdateVisibleItems() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    for (int pass = 0; LayoutVisibleOnce() && pass < kMaxMeasurePasses; ++pass) UpdateScrollBar();
    Invalidate();
}

// The light path for resized or swapped columns: panels in view get the new width and cell
// positions, but the adapter is not asked to fill or measure them again.
void SMCListViewEx::RelayoutColumns() {
    UpdateScrollBar();
    UpdateHeaderCtrl();
    const int width = RowWidth();
    for (const SItemPanelPool::Shown& info : m_panels.Visible()) {
        CRect rc = info.panel->GetWindowRect();
        rc.right = rc.left + width;
        info.panel->Move(rc);
        LayoutColumns(info.panel.get());
    }
    InvalidateRect(RowsArea());
}

// Returns null for a row without a panel as well as for one out of range. Callers can therefore
// pass a current row of -1 unchecked, but must test the result.
SItemPanel* SMCListViewEx::GetItemPanel(int row) const {
    if (m_adapter == nullptr || row < 0 || row >= m_adapter->getCount()) return nullptr;
    return m_panels.Find(row);
}

int SMCListViewEx::GetPanelCount() const { return m_panels.Count(); }

// Visible panels stand for consecutive rows: 5 panels from row 10 on end at row 14.
int SMCListViewEx::LastVisibleItem() const {
    const int shown = static_cast<int>(m_panels.Visible().size());
    return shown == 0 ? -1 : m_iFirstVisible + shown - 1;
}

// --- current row and scrolling ---

void SMCListViewEx::SetSel(int row, bool notify) {
    // A negative row means no current row, while one past the end is ignored. With notify, the
    // changing event goes out first and may cancel; the changed event follows once the panels show
    // the new state.
    if (m_adapter == nullptr || row >= m_adapter->getCount()) return;
    const int old = m_iSelItem;
    const int now = row < 0 ? -1 : row;
    m_iSelItem = now;
    // The adapter is updated even when the row is already current, which reduces a multiple
    // selection to that row. It comes before the changing event, so handlers already see the new
    // selection.
    m_adapter->SelectOnly(now);
    if (notify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = now;
        FireEvent(evt);
        if (evt.bCancel) {
            m_iSelItem = old;
            m_adapter->SelectOnly(old);
            return;
        }
    }
    // The changing event has been sent by now even for the same row; repainting and the changed
    // event need a real change.
    if (old == now) return;
    // Either row may be out of view and have no panel. Its mark is then set at the next layout,
    // which asks the adapter whether the row is selected.
    if (SItemPanel* p = GetItemPanel(old)) {
        p->ClearInnerFocus();
        p->ModifyState(0, WndState_Check);
        RedrawPanel(p);
    }
    if (SItemPanel* p = GetItemPanel(now)) {
        p->ModifyState(WndState_Check, 0);
        RedrawPanel(p);
    }
    if (notify) {
        EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = now;
        FireEvent(evt);
    }
}

// The first and last visible rows may be partly cut off, so they are scrolled too; only rows
// strictly between them leave the position alone.
void SMCListViewEx::EnsureVisible(int row) {
    if (m_adapter == nullptr || row < 0 || row >= m_adapter->getCount()) return;
    const int first = m_iFirstVisible;
    const int last = LastVisibleItem();
    if (first < 0 || row <= first) {
        OnScroll(TRUE, SB_THUMBPOSITION, m_locator->Item2Position(row));
        return;
    }
    if (row < last) return;
    // The last row has no successor whose offset could mark its lower edge, so the list goes to
    // its end.
    if (row == m_adapter->getCount() - 1) {
        OnScroll(TRUE, SB_BOTTOM, 0);
        return;
    }
    const int page = static_cast<int>(GetScrollInfo(TRUE).nPage);
    // Puts the row's lower end at the bottom of the page: with undivided rows of 20 and a page of
    // 100, row 9 ends at 200 and the position becomes 100.
    OnScroll(TRUE, SB_THUMBPOSITION, m_locator->Item2Position(row + 1) - page);
}

// A vertical move brings other rows into view and needs a new layout. A sideways move only shifts
// the header and repaints, because the panels themselves do not depend on the horizontal position.
BOOL SMCListViewEx::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    const int oldPos = GetScrollPos(bVertical);
    const BOOL changed = SPanel::OnScroll(bVertical, uCode, nPos);
    if (changed) {
        if (bVertical) {
            UpdateVisibleItems();
        } else {
            UpdateHeaderCtrl();
            InvalidateRect(RowsArea());
        }
        if (uCode == SB_THUMBTRACK) Invalidate();
    }
    // Called even when the position did not change, since at either end of the content the band
    // may still have to take in a row.
    if (bVertical && m_bRubberBand) ExtendBandAfterScroll(oldPos, GetScrollPos(TRUE));
    return changed;
}

int SMCListViewEx::GetScrollLineSize(BOOL bVertical) const {
    if (m_locator == nullptr) return SPanel::GetScrollLineSize(bVertical);
    // At least one pixel, so a line step still moves the list when the locator reports 0.
    return std::max(1, m_locator->GetScrollLineSize());
}

void SMCListViewEx::OnRelayout(const CRect& rcWnd) {
    SPanel::OnRelayout(rcWnd);
    if (m_locator == nullptr) return;
    // The bars come first: whether the vertical one shows changes the client width, on which the
    // header and the rows depend.
    UpdateScrollBar();
    UpdateHeaderCtrl();
    const int width = RowWidth();
    for (const SItemPanelPool::Shown& info : m_panels.Visible()) {
        info.panel->Move(CRect(0, 0, width, m_locator->GetItemHeight(RowOf(info.panel.get()))));
    }
    UpdateVisibleItems();
}

void SMCListViewEx::OnScaleChanged(int scale) {
    // The locator and the panels take the new scale before the refresh at the end, which measures
    // rows with them.
    if (m_locator != nullptr) m_locator->SetScale(scale);
    m_panels.SendScale(scale);
    SPanel::OnScaleChanged(scale);
    // Rows and the header strip take their new heights now, not at the next layout.
    onDataSetChanged();
}

// --- painting ---

void SMCListViewEx::OnPaint(SRenderTarget& rt) {
    SPanel::OnPaint(rt);
    if (m_bPendingUpdate) {
        // Cleared before the layout, so an invalidation raised by the adapter while it fills a
        // panel is kept for the next paint.
        m_bPendingUpdate = false;
        UpdateVisibleItems();
    }
    if (m_iFirstVisible < 0 || m_locator == nullptr) return;
    const CRect clip = RowsArea();
    const SSkinObjBase* divider = FindSkin(m_dividerSkin);
    const int dividerHeight = m_locator->GetDividerSize();
    rt.PushClipRect(clip);
    for (const SItemPanelPool::Shown& info : m_panels.Visible()) {
        const CRect rc = GetRowRect(RowOf(info.panel.get()));
        CRect shown;
        if (shown.IntersectRect(rc, clip)) info.panel->Draw(rt, rc);
        // The divider lies in the gap below the row's rectangle, so it is tested apart from the
        // row: it can still be in view when the row above it has scrolled out.
        if (divider != nullptr && dividerHeight > 0) {
            divider->DrawByState(rt, CRect(rc.left, rc.bottom, rc.right, rc.bottom + dividerHeight), 0);
        }
    }
    rt.PopClip();
}

// Drawn after the rows so that they do not cover the band or the drop line; the band takes
// precedence when both flags are set.
void SMCListViewEx::OnPaintOverChildren(SRenderTarget& rt) {
    if (m_bRubberBand) {
        PaintRubberBand(rt);
    } else if (m_bDragging && m_pHover != nullptr) {
        PaintDropLine(rt);
    }
    SPanel::OnPaintOverChildren(rt);
}

CRect SMCListViewEx::GetRubberBandRect() const {
    return m_bRubberBand ? Spanned(m_ptBandStart, m_ptBandCur) : CRect();
}

// The four flags are taken before the band is cut to the rows area. A side that was cut off gets
// no line, so the band does not seem to end at the edge of the list.
void SMCListViewEx::PaintRubberBand(SRenderTarget& rt) const {
    const CRect area = RowsArea();
    const CRect band = Spanned(m_ptBandStart, m_ptBandCur);
    const bool left = band.left >= area.left;
    const bool right = band.right <= area.right;
    const bool top = band.top >= area.top;
    const bool bottom = band.bottom <= area.bottom;
    CRect rc;
    if (!rc.IntersectRect(band, area) || rc.IsRectEmpty()) return;
    // Scales the colour's own alpha: 200 with a setting of 128 gives 200 * 128 / 256 = 100. A
    // setting of 255 is handled apart, because the division would turn 200 into 199.
    const BYTE alpha = m_dropBkAlpha == 255 ? AlphaOf(m_crDropBk) : static_cast<BYTE>(AlphaOf(m_crDropBk) * m_dropBkAlpha / 256);
    rt.FillRect(rc, WithAlpha(m_crDropBk, alpha));
    if (top) rt.DrawLine(CPoint(rc.left, rc.top), CPoint(rc.right, rc.top), m_crDropBk);
    // The right and bottom of a rectangle are exclusive, so the last row of pixels is at bottom -
    // 1.
    if (bottom) rt.DrawLine(CPoint(rc.left + 1, rc.bottom - 1), CPoint(rc.right - 1, rc.bottom - 1), m_crDropBk);
    if (left) rt.DrawLine(CPoint(rc.left, rc.top), CPoint(rc.left, rc.bottom), m_crDropBk);
    if (right) rt.DrawLine(CPoint(rc.right - 1, rc.top + 1), CPoint(rc.right - 1, rc.bottom - 1), m_crDropBk);
}

// The strip lies inside the hovered row, at its top or bottom edge, and is never taller than the
// row: a line height of 30 on a row of 20 fills the row. It is empty while nothing is dragged.
CRect SMCListViewEx::GetDropLineRect() const {
    if (!m_bDragging || m_pHover == nullptr) return CRect();
    CRect rc = GetRowRect(RowOf(m_pHover));
    if (m_bDropAbove) {
        rc.bottom = std::min(rc.bottom, rc.top + m_dropLineHeight);
    } else {
        rc.top = std::max(rc.top, rc.bottom - m_dropLineHeight);
    }
    CRect shown;
    shown.IntersectRect(rc, GetClientRect());
    return shown;
}

void SMCListViewEx::PaintDropLine(SRenderTarget& rt) const {
    const CRect rc = GetDropLineRect();
    if (!rc.IsRectEmpty()) rt.FillRect(rc, m_crSwapLine);
}

// --- IItemContainer ---

void SMCListViewEx::OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) { m_panels.SetCapture(pItem, bCapture); }

BOOL SMCListViewEx::OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const {
    // A pooled panel shows no row.
    if (pItem->GetItemIndex() < 0 || m_locator == nullptr) return FALSE;
    rcItem = GetRowRect(RowOf(pItem));
    return TRUE;
}

void SMCListViewEx::OnItemRequestRelayout(SItemPanel* pItem) { pItem->UpdateChildrenPosition(); }

// --- header ---

bool SMCListViewEx::OnHeaderClick(EventArgs* evt) {
    // The adapter gets the sort flags by display position and may rewrite them in place; `items`
    // maps each position back to its header item for the write-back. If item 2 is shown first, its
    // flag is at index 0. When OnSort returns false, header and rows stay as they are.
    const auto* click = static_cast<EventHeaderClick*>(evt);
    if (m_adapter == nullptr || m_pHeader == nullptr) return true;
    const int n = m_pHeader->GetItemCount();
    std::vector<UINT> flags(static_cast<size_t>(n), ST_NULL);
    std::vector<int> items(static_cast<size_t>(n), -1);
    int clicked = -1;
    for (int i = 0; i < n; ++i) {
        const int order = m_pHeader->GetItemOrder(i);
        // An item with an order out of range is skipped; a position nobody fills keeps -1 and is
        // passed over in the write-back.
        if (order < 0 || order >= n) continue;
        flags[static_cast<size_t>(order)] = m_pHeader->GetItemSort(i);
        items[static_cast<size_t>(order)] = i;
        if (i == click->iItem) clicked = order;
    }
    if (!m_adapter->OnSort(clicked, flags.data(), n)) return true;
    for (int order = 0; order < n; ++order) {
        if (items[static_cast<size_t>(order)] >= 0) m_pHeader->SetItemSort(items[static_cast<size_t>(order)], flags[static_cast<size_t>(order)]);
    }
    onDataSetChanged();
    return true;
}

bool SMCListViewEx::OnHeaderColumnsChanged(EventArgs* /*evt*/) {
    RelayoutColumns();
    return false;
}

// --- keyboard, wheel, focus ---

bool SMCListViewEx::SendKeyToCurrentPanel(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The key goes to the widget with the focus inside the current row, or to the panel itself
    // when there is none. Returns false when the row has no panel, for example when it is out of
    // view, so the caller can handle the key.
    SItemPanel* panel = GetItemPanel(m_iSelItem);
    if (panel == nullptr) return false;
    SWindow* target = SWindow::GetWindowFromSwnd(panel->GetInnerFocus());
    if (target == nullptr) target = panel;
    BOOL handled = FALSE;
    target->SSendMessage(msg, wParam, lParam, &handled);
    return handled != FALSE;
}

void SMCListViewEx::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_adapter == nullptr) {
        SetMsgHandled(FALSE);
        return;
    }
    const LPARAM lParam = MAKELPARAM(nRepCnt, nFlags);
    // With this attribute set, the current row sees the key first, and a key it handles does not
    // move the selection.
    if (m_bWantTab && GetItemPanel(m_iSelItem) != nullptr && SendKeyToCurrentPanel(WM_KEYDOWN, nChar, lParam)) return;
    const int count = m_adapter->getCount();
    int target = -1;
    switch (nChar) {
    case VK_ESCAPE:
    case VK_RETURN:
        // An owner gets these two keys; without one the target stays -1 and nothing happens.
        if (SWindow* owner = GetOwner()) {
            owner->SSendMessage(WM_KEYDOWN, nChar, lParam);
            return;
        }
        break;
    case VK_DOWN:
        // With no current row (-1), Down picks row 0; on the last row the target stays -1 and the
        // key has no effect.
        if (m_iSelItem + 1 < count) target = m_iSelItem + 1;
        break;
    case VK_UP:
        if (m_iSelItem > 0) target = m_iSelItem - 1;
        break;
    case VK_PRIOR:
    case VK_HOME:
        // Scrolls first and then reads the first visible row, which the scroll has already
        // updated.
        OnScroll(TRUE, nChar == VK_PRIOR ? SB_PAGEUP : SB_TOP, 0);
        target = m_iFirstVisible;
        break;
    case VK_NEXT:
    case VK_END:
        OnScroll(TRUE, nChar == VK_NEXT ? SB_PAGEDOWN : SB_BOTTOM, 0);
        target = LastVisibleItem();
        break;
    default:
        if (!SendKeyToCurrentPanel(WM_KEYDOWN, nChar, lParam)) SPanel::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    if (target < 0) return;
    // Scrolling comes before selecting, so the new row has a panel that SetSel can mark and
    // repaint.
    EnsureVisible(target);
    SetSel(target, true);
}

void SMCListViewEx::OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) {
    // The current row is asked first, not the row under the pointer; a nonzero result means it
    // used the wheel and the list does not scroll.
    if (SItemPanel* panel = GetItemPanel(m_iSelItem)) {
        const WPARAM wParam = MAKEWPARAM(nFlags, static_cast<WORD>(zDelta));
        if (SItemPanelPool::Forward(panel, WM_MOUSEWHEEL, wParam, pt) != 0) return;
    }
    SPanel::OnMouseWheel(nFlags, zDelta, pt);
}

SStringW SMCListViewEx::GetPointerCursorName() const { return m_panels.CursorName(m_pHover, GetCursorName()); }

SWND SMCListViewEx::GetHoverTip(SStringW* text, CRect* rc) const {
    if (m_pHover != nullptr) {
        if (const SWND owner = m_pHover->GetInnerHoverTip(text, rc); owner != 0) return owner;
    }
    return SPanel::GetHoverTip(text, rc);
}

void SMCListViewEx::OnMouseLeave() {
    if (m_pHover != nullptr) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->ModifyState(0, WndState_Hover);
        RedrawPanel(m_pHover);
        m_pHover = nullptr;
    }
    SPanel::OnMouseLeave();
}

void SMCListViewEx::OnSetFocus(SWND wndOld) {
    SPanel::OnSetFocus(wndOld);
    SItemPanel* panel = GetItemPanel(m_iSelItem);
    if (panel == nullptr || m_savedInnerFocus == 0) return;
    const SWindow* w = SWindow::GetWindowFromSwnd(m_savedInnerFocus);
    // The saved widget may be gone or belong to another row by now, so it gets the focus back only
    // if it lies inside the current row's panel.
    if (w != nullptr && w->IsDescendant(panel)) panel->OnSetSwndFocus(m_savedInnerFocus);
}

void SMCListViewEx::OnKillFocus(SWND wndFocus) {
    // A drag is dropped without moving anything, while a band ends with its selection kept. The
    // capture and the timer are given up here because the button release may go to another window.
    m_bDragging = false;
    if (m_bRubberBand) {
        EndRubberBand(0);
        if (m_adapter != nullptr) m_adapter->OnSelectionFinished();
    }
    KillTimer(kAutoScrollTimer);
    m_bAutoScrollTimer = false;
    ReleaseItemCapture();
    // Saved before the base class handles the loss of focus; OnSetFocus uses it to return to the
    // same widget.
    if (SItemPanel* panel = GetItemPanel(m_iSelItem)) m_savedInnerFocus = panel->GetInnerFocus();
    SPanel::OnKillFocus(wndFocus);
}

void SMCListViewEx::OnTimer(char id) {
    if (id != kAutoScrollTimer) {
        SPanel::OnTimer(id);
        return;
    }
    if (m_bScrollDown) OnScroll(TRUE, SB_LINEDOWN, 0);
    if (m_bScrollUp) OnScroll(TRUE, SB_LINEUP, 0);
}

// --- mouse ---

SItemPanel* SMCListViewEx::HitTest(const CPoint& pt, CPoint* ptItem) const {
    // Rows scrolled under the header do not count as hit there.
    if (!RowsArea().PtInRect(pt)) return nullptr;
    return m_panels.PanelAt(pt, ptItem);
}

bool SMCListViewEx::OnItemClick(EventArgs* evt) {
    const auto* panel = static_cast<const SItemPanel*>(evt->sender);
    const int row = RowOf(panel);
    // A click on the current row is ignored, because SetSel would reduce a multiple selection to
    // that row.
    if (row != m_iSelItem) SetSel(row, true);
    return true;
}

// Accepts null and pooled panels without a row, so callers can pass the hovered panel unchecked.
void SMCListViewEx::RedrawPanel(const SItemPanel* panel) {
    if (panel != nullptr && panel->GetItemIndex() >= 0) InvalidateRect(GetRowRect(RowOf(panel)));
}

// A band without width or height would be an empty rectangle; growing it by 1 gives the repaint
// something to cover.
void SMCListViewEx::InvalidateBand(int grow) {
    CRect rc = Spanned(m_ptBandStart, m_ptBandCur);
    rc.InflateRect(grow, grow);
    InvalidateRect(rc);
}

void SMCListViewEx::StartRubberBand(const CPoint& pt) {
    m_ptBandStart = m_ptBandCur = pt;
    m_bRubberBand = true;
}

// Ends only the drawing and the automatic scrolling; the caller must still tell the adapter that
// the selection is finished. The two corners keep their values, so the last band can be repainted
// after the flag is cleared.
void SMCListViewEx::EndRubberBand(int grow) {
    m_bRubberBand = false;
    KillTimer(kAutoScrollTimer);
    m_bAutoScrollTimer = false;
    m_bScrollLeft = m_bScrollRight = m_bScrollUp = m_bScrollDown = false;
    InvalidateBand(grow);
}

// The old panel is told that the mouse left before the new one is told of its arrival; null means
// the pointer is over no row. An unchanged panel returns at once, so these messages are sent once
// for each change.
void SMCListViewEx::SetHoverPanel(SItemPanel* panel, WPARAM wParam, const CPoint& pt) {
    if (panel == m_pHover) return;
    if (m_pHover != nullptr) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->ModifyState(0, WndState_Hover);
        RedrawPanel(m_pHover);
    }
    m_pHover = panel;
    if (m_pHover == nullptr) return;
    m_pHover->ModifyState(WndState_Hover, 0);
    SItemPanelPool::Forward(m_pHover, WM_MOUSEHOVER, wParam, pt);
    RedrawPanel(m_pHover);
}

void SMCListViewEx::OnBandMove(const CPoint& pt, SItemPanel* hit) {
    // Invalidates the band before its corner moves and again afterwards; otherwise the old outline
    // would stay on screen.
    InvalidateBand(1);
    m_bScrollLeft = m_bScrollRight = m_bScrollUp = m_bScrollDown = false;
    m_ptBandCur = pt;
    InvalidateBand(1);
    CRect area = GetWindowRect();
    area.top += GetHeaderHeightPx();
    if (hit != nullptr) {
        m_adapter->ExtendSelection(RowOf(hit));
    } else {
        // The pointer may be beside the rows, so the row is looked up at its height but at the x
        // where the band began.
        if (SItemPanel* probe = HitTest(CPoint(m_ptBandStart.x, pt.y))) m_adapter->ExtendSelection(RowOf(probe));
        m_bScrollLeft = pt.x < area.left;
        m_bScrollRight = !m_bScrollLeft && pt.x >= area.right;
        m_bScrollUp = pt.y < area.top;
        m_bScrollDown = !m_bScrollUp && pt.y >= area.bottom;
    }
    // Started with the first move and kept running until the band ends; ticks with no direction
    // set do nothing.
    if (!m_bAutoScrollTimer) m_bAutoScrollTimer = SetTimer(kAutoScrollTimer, kAutoScrollMs) != FALSE;
}

void SMCListViewEx::OnDragMove(const CPoint& pt, SItemPanel* hit) {
    m_bDragMoved = true;
    if (hit == nullptr) return;
    const CRect rc = GetRowRect(RowOf(hit));
    // The upper half of the row means a drop above it: for a row from 100 to 120, y = 109 is above
    // and y = 110 below.
    m_bDropAbove = pt.y < rc.top + rc.Height() / 2;
    RedrawPanel(hit);
    const CRect client = GetClientRect();
    // A row touching or crossing an edge of the rows area scrolls the list one line for each mouse
    // move.
    if (rc.bottom >= client.bottom) {
        OnScroll(TRUE, SB_LINEDOWN, 0);
    } else if (rc.top <= client.top + GetHeaderHeightPx()) {
        OnScroll(TRUE, SB_LINEUP, 0);
    }
}

void SMCListViewEx::ExtendBandAfterScroll(int oldPos, int newPos) {
    if (m_adapter == nullptr) return;
    // The pointer stays where the last mouse message put it while the timer scrolls.
    const CPoint probePt(m_ptBandStart.x, m_ptBandCur.y);
    const SItemPanel* probe = HitTest(probePt);
    const bool above = probePt.y < GetWindowRect().top + GetHeaderHeightPx();
    int row = -1;
    // The row at the pointer's height is used when there is one. Otherwise a pointer above the
    // rows takes the first visible row, and one below them takes the last after a real move.
    if (probe != nullptr) {
        row = RowOf(probe);
    } else if (above) {
        row = m_iFirstVisible;
    } else if (oldPos != newPos) {
        row = LastVisibleItem();
    } else {
        // Nothing moved, so the last row is added only to a selection that already starts with a
        // real row.
        const SelectionList& sel = m_adapter->GetSelection();
        if (!sel.empty() && sel.front() != -1) row = LastVisibleItem();
    }
    if (row >= 0) m_adapter->ExtendSelection(row);
    // The starting corner travels with the content: scrolling from 40 to 60 moves it up by 20, so
    // the band still begins at the same row.
    if (oldPos != newPos) m_ptBandStart.y += oldPos - newPos;
}

// Returns true when the press is used up by selecting, and OnMouseEvent then stops; false lets the
// press go on to the hover, the panel and the base class.
bool SMCListViewEx::OnLeftPress(WPARAM wParam, SItemPanel* hit, const CPoint& pt) {
    const WPARAM keys = wParam & ~MK_LBUTTON;
    // An exact match: Shift and Ctrl together fit neither case and start no band or drag either.
    if (keys == MK_SHIFT || keys == MK_CONTROL) {
        if (hit == nullptr) return true;
        m_pressTime = GetTickCount64();
        const int row = RowOf(hit);
        if (keys == MK_SHIFT) {
            m_adapter->SelectRangeFromLast(row);
        } else {
            m_adapter->ToggleSelect(row);
            if (m_adapter->IsSelected(row)) {
                hit->ModifyState(WndState_Check, 0, TRUE);
            } else {
                hit->ModifyState(0, WndState_Check, TRUE);
            }
            RedrawPanel(hit);
        }
        m_adapter->OnSelectionFinished();
        return true;
    }
    if (wParam != MK_LBUTTON) return false;
    // A selected row is not deselected at the press, because a drag of the whole selection may
    // follow; the time noted here starts its delay.
    if (hit != nullptr && m_adapter->IsSelected(RowOf(hit)) && m_bCanSwapItem) {
        m_bDragging = false;
        m_pressTime = GetTickCount64();
        m_bDragMoved = false;
        return false;
    }
    // Clears the selection before a band begins on an unselected row. For a press beside the rows,
    // OnMouseEvent does this afterwards.
    if (hit != nullptr) SetSel(-1, true);
    StartRubberBand(pt);
    m_adapter->SetAnchor(hit != nullptr ? RowOf(hit) : -1);
    return false;
}

void SMCListViewEx::OnLeftRelease(WPARAM wParam, SItemPanel* hit, const CPoint& pt) {
    if ((wParam & kKeyBits) == 0) m_pressTime.reset();
    if (m_bDragging) {
        if (!m_bDragMoved && hit != nullptr) {
            SItemPanelPool::Forward(hit, WM_LBUTTONDOWN, MK_LBUTTON, pt);
            SItemPanelPool::Forward(hit, WM_LBUTTONUP, 0, pt);
        }
        int drop = -1;
        // The target is a gap between rows: 4 above row 4, 5 below it, and -1 when released
        // outside the rows.
        if (hit != nullptr) drop = m_bDropAbove ? RowOf(hit) : RowOf(hit) + 1;
        m_bDragging = false;
        m_adapter->DropSelectionAt(drop);
        Invalidate();
    }
    if (m_bRubberBand) {
        EndRubberBand(1);
        m_adapter->OnSelectionFinished();
    }
    RedrawPanel(m_pHover);
    ReleaseItemCapture();
}

void SMCListViewEx::ReleaseItemCapture() {
    // A drag withholds the release from the row that took the capture at the press: its
    // widget lets go here, so it does not keep the mouse of its row afterwards.
    if (SItemPanel* captured = m_panels.GetCapture()) captured->OnReleaseSwndCapture();
    OnItemSetCapture(nullptr, FALSE);
}

// The order matters: band or drag first, then selecting, hover, the panel, the base class and last
// the release. The panel thus gets its button-up while it still holds the capture that
// OnLeftRelease takes away.
void SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wParam, const CPoint& pt) {
    SItemPanel* hit = HitTest(pt);
    if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON) != 0) {
        // A drag begins with the first move after the delay, so a quick click with a slight
        // movement stays a click.
        if (m_pressTime && GetTickCount64() - *m_pressTime > kDragDelayMs && m_bCanSwapItem) m_bDragging = true;
        if (m_bRubberBand) {
            OnBandMove(pt, hit);
        } else if (m_bDragging) {
            OnDragMove(pt, hit);
        }
        // Scrolling may have moved the rows under the pointer.
        hit = HitTest(pt);
    }
    if (msg == WM_LBUTTONDOWN && OnLeftPress(wParam, hit, pt)) return;
    SetHoverPanel(hit, wParam, pt);
    // A panel with the capture keeps receiving messages even when the pointer is over another row.
    SItemPanel* target = m_panels.GetCapture() != nullptr ? m_panels.GetCapture() : m_pHover;
    if (target != nullptr && !m_bDragging) SItemPanelPool::Forward(target, msg, wParam, pt);
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    // A press beside the rows clears the selection, whichever of the three buttons it was.
    if (m_pHover == nullptr && press) SetSel(-1, true);
    LRESULT unused = 0;
    SPanel::ProcessSwndMessage(msg, wParam, MAKELPARAM(pt.x, pt.y), unused);
    if (msg == WM_LBUTTONUP) OnLeftRelease(wParam, hit, pt);
}

BOOL SMCListViewEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // This range holds moves and the messages of the left, right and middle buttons; the wheel
    // lies outside it and takes the base class's route.
    const bool mouse = msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
    if (mouse && m_adapter != nullptr) {
        const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The bars are the frame's, not the rows': a press on one and its drag stay there.
        BOOL vertical = FALSE;
        // Decided at the press and kept until the release, so dragging a thumb still works when
        // the pointer leaves the bar.
        if (msg == WM_LBUTTONDOWN) m_bBarPress = HitScrollBar(pt, &vertical) != kPartNone;
        // Moves and left releases that did not begin on a bar go to the rows even over a bar, so a
        // band or drag can pass across it.
        if (m_bBarPress || (msg != WM_MOUSEMOVE && msg != WM_LBUTTONUP && HitScrollBar(pt, &vertical) != kPartNone)) {
            if (msg == WM_LBUTTONUP) m_bBarPress = false;
            return SPanel::ProcessSwndMessage(msg, wParam, lParam, lResult);
        }
        OnMouseEvent(msg, wParam, pt);
        lResult = 0;
        return TRUE;
    }
    const bool keyOther = msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
    // WM_KEYDOWN is not among these, since OnKeyDown decides between navigation and the row. Keys
    // the row does not handle go to the base class.
    if (keyOther && SendKeyToCurrentPanel(msg, wParam, lParam)) {
        lResult = 0;
        return TRUE;
    }
    return SPanel::ProcessSwndMessage(msg, wParam, lParam, lResult);
}

}  // namespace SOUI
