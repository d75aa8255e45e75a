#include "SListView.h"

#include <algorithm>

#include "SEventSlot.h"
#include "SEvents.h"
#include "SListViewItemLocatorFix.h"
#include "SListViewItemLocatorFlex.h"
#include "SRenderTarget.h"
#include "TObjRefImpl.h"
#include "Utf.h"

namespace SOUI {

namespace {
// Panels are laid out this tall before a flexible row is measured.
constexpr int kUnmeasuredHeight = 100000;
// A flexible list re-measures at most this often per layout: heights may keep changing the bar.
constexpr int kMaxMeasurePasses = 4;
}  // namespace

class SListView::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit Observer(SListView* list) : m_list(list) {}
    void onChanged() override { m_list->onDataSetChanged(); }
    void onInvalidated() override { m_list->onDataSetInvalidated(); }
    void onItemChanged(int /*iItem*/) override { m_list->onDataSetChanged(); }

private:
    SListView* m_list;
};

SListView::SListView() : m_observer(new Observer(this)) {
    SetFocusable(TRUE);
    m_evtSet.AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    m_evtSet.AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
}

SListView::~SListView() {
    SetAdapter(nullptr);
    if (m_locator != nullptr) m_locator->Release();
    m_observer->Release();
}

BOOL SListView::InitFromXml(pugi::xml_node node) {
    if (!SPanel::InitFromXml(node)) return FALSE;
    const pugi::xml_node tpl = node.child("template");
    if (!tpl) return TRUE;
    m_xmlTemplate.reset();
    m_xmlTemplate.append_copy(tpl);
    const auto sizeAttr = [&tpl](const char* name, const wchar_t* def) {
        SLayoutSize sz;
        const pugi::xml_attribute a = tpl.attribute(name);
        if (!a || !sz.Parse(SStringW(win32::DecodeUtf8(a.as_string())))) sz.Parse(SStringW(def));
        return sz;
    };
    const SLayoutSize itemHeight = sizeAttr("itemHeight", L"0");
    const SLayoutSize divider = sizeAttr("dividerSize", L"0");
    IListViewItemLocator* locator = nullptr;
    if (itemHeight.isSpecified() && itemHeight.toPixelSize(GetScale()) > 0) {
        locator = new SListViewItemLocatorFix(itemHeight, divider);
    } else {
        locator = new SListViewItemLocatorFlex(sizeAttr("defHeight", L"30dp"), divider);
    }
    locator->SetScale(GetScale());
    SetItemLocator(locator);
    locator->Release();
    return TRUE;
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    if (locator != nullptr) locator->AddRef();
    if (m_locator != nullptr) m_locator->Release();
    m_locator = locator;
    if (m_locator == nullptr) return;
    m_locator->SetAdapter(m_adapter);
    onDataSetChanged();
}

void SListView::DropAllPanels() {
    m_pCapture = nullptr;
    m_pHover = nullptr;
    m_pools.clear();
    m_visible.clear();
    m_iFirstVisible = -1;
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
    if (m_locator == nullptr) return FALSE;
    if (m_adapter != nullptr) {
        m_adapter->unregisterDataSetObserver(m_observer);
        DropAllPanels();
    }
    if (adapter != m_adapter) {
        if (adapter != nullptr) adapter->AddRef();
        if (m_adapter != nullptr) m_adapter->Release();
        m_adapter = adapter;
    }
    m_locator->SetAdapter(m_adapter);
    m_iSelItem = -1;
    if (m_adapter == nullptr) {
        UpdateScrollBar();
        Invalidate();
        return TRUE;
    }
    m_adapter->InitByTemplate(GetTemplate());
    m_adapter->registerDataSetObserver(m_observer);
    m_pools.resize(std::max(1, m_adapter->getViewTypeCount()));
    onDataSetChanged();
    return TRUE;
}

void SListView::onDataSetChanged() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    m_locator->OnDataSetChanged();
    if (m_iSelItem >= m_adapter->getCount()) m_iSelItem = -1;
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::onDataSetInvalidated() {
    m_bPendingRebuild = true;
    Invalidate();
}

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
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nPage = static_cast<UINT>(std::max(0, area.Height()));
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

std::unique_ptr<SItemPanel> SListView::TakePanel(std::vector<ItemInfo>* old, int iItem, int type) {
    for (ItemInfo& info : *old) {
        if (info.panel != nullptr && info.panel->GetItemIndex() == iItem && info.type == type) {
            return std::move(info.panel);
        }
    }
    auto& pool = m_pools[type];
    if (!pool.empty()) {
        std::unique_ptr<SItemPanel> panel = std::move(pool.front());
        pool.erase(pool.begin());
        return panel;
    }
    auto panel = std::make_unique<SItemPanel>(this, this);
    panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    panel->SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SListView::OnItemClick, this));
    return panel;
}

bool SListView::LayoutVisibleOnce() {
    const int totalBefore = m_locator->GetTotalHeight();
    std::vector<ItemInfo> old = std::move(m_visible);
    m_visible.clear();
    const LPARAM hoverRow = m_pHover != nullptr ? m_pHover->GetItemIndex() : -1;
    m_pHover = nullptr;

    const int scroll = GetScrollPos(TRUE);
    const int page = GetClientRect().Height();
    const int width = GetClientRect().Width();
    const int count = m_adapter->getCount();
    const int types = static_cast<int>(m_pools.size());
    const int first = m_locator->Position2Item(scroll);
    int y = first >= 0 ? m_locator->Item2Position(first) : 0;
    // Panels of rows that will not be shown again go back to their pools first, so that a long
    // jump reuses them instead of making new ones.
    const int lastRow = m_locator->Position2Item(scroll + page - 1);
    const int last = lastRow >= 0 ? lastRow : count - 1;
    for (ItemInfo& info : old) {
        const LPARAM row = info.panel->GetItemIndex();
        if (first < 0 || row < first || row > last) Recycle(&info, hoverRow);
    }
    for (int r = first; r >= 0 && r < count && y < scroll + page; ++r) {
        DWORD state = 0;
        if (r == hoverRow) state |= WndState_Hover;
        if (r == m_iSelItem) state |= WndState_Check;
        // An adapter's type outside its own count would index past the pools.
        const int type = std::clamp(m_adapter->getItemViewType(r, state), 0, types - 1);
        std::unique_ptr<SItemPanel> panel = TakePanel(&old, r, type);
        panel->SetItemIndex(r);
        panel->SetVisible(TRUE);
        SEventSet* events = panel->GetEventSet();
        events->setMutedState(TRUE);
        panel->ModifyState(state, 0xFF & ~state);
        events->setMutedState(FALSE);
        if ((state & WndState_Hover) != 0) m_pHover = panel.get();
        panel->Move(CRect(0, 0, width, m_locator->IsFixHeight() ? m_locator->GetItemHeight(r) : kUnmeasuredHeight));
        m_adapter->getView(r, panel.get(), GetTemplate());
        if (!m_locator->IsFixHeight()) {
            const CSize sz = m_adapter->getViewDesiredSize(r, panel.get(), CRect(0, 0, width, kUnmeasuredHeight));
            m_locator->SetItemHeight(r, sz.cy);
            panel->Move(CRect(0, 0, width, m_locator->GetItemHeight(r)));
        } else {
            panel->UpdateChildrenPosition();
        }
        y += m_locator->GetItemHeight(r) + m_locator->GetDividerSize();
        m_visible.push_back(ItemInfo{std::move(panel), type});
    }
    for (ItemInfo& info : old) Recycle(&info, hoverRow);
    m_iFirstVisible = m_visible.empty() ? -1 : first;
    return !m_locator->IsFixHeight() && m_locator->GetTotalHeight() != totalBefore;
}

void SListView::Recycle(ItemInfo* info, LPARAM hoverRow) {
    if (info->panel == nullptr) return;
    const int types = static_cast<int>(m_pools.size());
    if (info->panel.get() == m_pCapture) m_pCapture = nullptr;
    if (info->panel->GetItemIndex() == hoverRow) info->panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    SEventSet* events = info->panel->GetEventSet();
    events->setMutedState(TRUE);
    info->panel->ModifyState(0, WndState_Check);
    info->panel->ClearInnerFocus();
    info->panel->SetVisible(FALSE);
    events->setMutedState(FALSE);
    info->panel->SetItemIndex(-1);
    m_pools[std::clamp(info->type, 0, types - 1)].push_back(std::move(info->panel));
}

void SListView::UpdateVisibleItems() {
    if (m_adapter == nullptr || m_locator == nullptr) return;
    m_bPendingRebuild = false;
    for (int pass = 0; pass < kMaxMeasurePasses && LayoutVisibleOnce(); ++pass) UpdateScrollBar();
    Invalidate();
}

SItemPanel* SListView::GetItemPanel(int iItem) const {
    for (const ItemInfo& info : m_visible) {
        if (info.panel->GetItemIndex() == iItem) return info.panel.get();
    }
    return nullptr;
}

int SListView::GetPanelCount() const {
    size_t n = m_visible.size();
    for (const auto& pool : m_pools) n += pool.size();
    return static_cast<int>(n);
}

int SListView::HitTest(const CPoint& pt) const {
    const SItemPanel* panel = PanelAt(pt);
    return panel != nullptr ? static_cast<int>(panel->GetItemIndex()) : -1;
}

SItemPanel* SListView::PanelAt(const CPoint& pt) const {
    if (!GetClientRect().PtInRect(pt)) return nullptr;
    for (const ItemInfo& info : m_visible) {
        if (RowRect(static_cast<int>(info.panel->GetItemIndex())).PtInRect(pt)) return info.panel.get();
    }
    return nullptr;
}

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
    if (top < pos || bottom - top > page) {
        newPos = top;
    } else if (bottom > pos + page) {
        newPos = bottom - page;
    }
    if (newPos == pos) return;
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
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::OnPaint(SRenderTarget& rt) {
    SPanel::OnPaint(rt);
    if (m_bPendingRebuild) UpdateVisibleItems();
    const CRect client = GetClientRect();
    rt.PushClipRect(client);
    for (const ItemInfo& info : m_visible) {
        const CRect rc = RowRect(static_cast<int>(info.panel->GetItemIndex()));
        CRect shown;
        if (shown.IntersectRect(rc, client)) info.panel->Draw(rt, rc);
    }
    rt.PopClip();
}

void SListView::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    if (m_locator != nullptr) m_locator->SetScale(GetScale());
    for (const ItemInfo& info : m_visible) info.panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    for (const auto& pool : m_pools) {
        for (const auto& panel : pool) panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    }
    onDataSetChanged();
}

// --- IItemContainer ---

void SListView::OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) {
    if (bCapture) {
        SetCapture();
        m_pCapture = pItem;
        return;
    }
    m_pCapture = nullptr;
    if (pItem == nullptr) ReleaseCapture();
}

BOOL SListView::OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const {
    const LPARAM row = pItem->GetItemIndex();
    if (row < 0 || m_locator == nullptr) return FALSE;
    rcItem = RowRect(static_cast<int>(row));
    return TRUE;
}

void SListView::OnItemRequestRelayout(SItemPanel* pItem) { pItem->UpdateChildrenPosition(); }

// --- input ---

bool SListView::OnItemClick(EventArgs* evt) {
    const auto* panel = static_cast<const SItemPanel*>(evt->sender);
    const int row = static_cast<int>(panel->GetItemIndex());
    if (row != m_iSelItem) SetSel(row, TRUE);
    return true;
}

void SListView::SetHoverItem(SItemPanel* panel) {
    if (panel == m_pHover) return;
    if (m_pHover != nullptr) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->ModifyState(0, WndState_Hover);
    }
    m_pHover = panel;
    if (m_pHover != nullptr) m_pHover->ModifyState(WndState_Hover, 0);
}

BOOL SListView::RelayToItem(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A press on a bar, and the drag that follows it, are the panel's.
    const SWND cap = GetContainer() != nullptr ? GetContainer()->GetCapture() : 0;
    if (m_pCapture == nullptr && cap == GetSwnd()) return FALSE;
    BOOL vertical = FALSE;
    if (m_pCapture == nullptr && HitScrollBar(pt, &vertical) != kPartNone) {
        SetHoverItem(nullptr);
        return FALSE;
    }
    SItemPanel* panel = m_pCapture != nullptr ? m_pCapture : PanelAt(pt);
    if (msg == WM_MOUSEMOVE) SetHoverItem(panel);
    if (panel == nullptr) return TRUE;
    const CRect rc = RowRect(static_cast<int>(panel->GetItemIndex()));
    panel->DoFrameEvent(msg, wParam, MAKELPARAM(pt.x - rc.left, pt.y - rc.top));
    // A panel lets go of its widget's capture without releasing the host's: that is done here.
    if (msg == WM_LBUTTONUP && m_pCapture == nullptr && cap == GetSwnd()) ReleaseCapture();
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
    EnsureVisible(m_iSelItem);
}

}  // namespace SOUI
