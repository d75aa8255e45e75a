/*
 * Recycles row panels while a list scrolls, so that few have to be built. A layout pass moves the
 * shown panels to m_old and pools those outside the new range; Show then takes a panel from m_old,
 * from the pool of its type, or makes one; EndPass pools what is left. Ownership moves with the
 * unique_ptr, so a panel is in just one of the three places, and m_capture merely points at one.
 * Outside a pass m_old is empty.
 */
#include "SItemPanelPool.h"

#include <algorithm>

#include "SEventSet.h"

namespace SOUI {

SItemPanelPool::SItemPanelPool(SWindow* frame, IItemContainer* container, std::function<void(SItemPanel&)> onCreated)
    : m_frame(frame), m_container(container), m_onCreated(std::move(onCreated)) {}

void SItemPanelPool::Reset(int types) {
    // Forgotten first, as it may point to a panel destroyed below.
    m_capture = nullptr;
    m_visible.clear();
    m_old.clear();
    m_pools.clear();
    m_pools.resize(static_cast<size_t>(std::max(1, types)));
}

SItemPanel* SItemPanelPool::Find(int row) const {
    for (const Shown& shown : m_visible) {
        if (shown.panel->GetItemIndex() == row) return shown.panel.get();
    }
    return nullptr;
}

int SItemPanelPool::Count() const {
    // Panels waiting in m_old are not counted, so the number is complete only outside a pass.
    size_t n = m_visible.size();
    for (const auto& pool : m_pools) n += pool.size();
    return static_cast<int>(n);
}

void SItemPanelPool::SendScale(int scale) const {
    for (const Shown& shown : m_visible) shown.panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    for (const auto& pool : m_pools) {
        for (const auto& panel : pool) panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
}

void SItemPanelPool::BeginPass(int first, int last, int hoverRow) {
    m_old = std::move(m_visible);
    // A moved-from vector is not guaranteed to be empty, and Show appends to this one.
    m_visible.clear();
    for (Shown& shown : m_old) {
        const LPARAM row = shown.panel->GetItemIndex();
        // A recycled entry stays in m_old with a null panel; Take and Recycle both test for that.
        if (first < 0 || row < first || row > last) Recycle(&shown, hoverRow);
    }
}

std::unique_ptr<SItemPanel> SItemPanelPool::Take(int row, int type) {
    for (Shown& shown : m_old) {
        // The type must match too: a row whose type changed since the last pass needs a panel
        // built for the new type.
        if (shown.panel != nullptr && shown.panel->GetItemIndex() == row && shown.type == type) {
            return std::move(shown.panel);
        }
    }
    auto& pool = m_pools[static_cast<size_t>(type)];
    if (!pool.empty()) {
        // Recycle appends at the back, so taking the front reuses the panel that has been idle
        // longest.
        std::unique_ptr<SItemPanel> panel = std::move(pool.front());
        pool.erase(pool.begin());
        return panel;
    }
    auto panel = std::make_unique<SItemPanel>(m_frame, m_container);
    panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(m_frame->GetScale()));
    panel->InitFromTemplate(m_template);
    // Runs once in a panel's life; a reused panel keeps the subscriptions made here.
    if (m_onCreated) m_onCreated(*panel);
    return panel;
}

SItemPanel* SItemPanelPool::Show(int row, int type) {
    // Before the first Reset there are no pools, and the clamp below needs at least one to have a
    // valid range.
    if (m_pools.empty()) m_pools.resize(1);
    // An adapter's type outside its own count would index past the pools.
    const int clamped = std::clamp(type, 0, TypeCount() - 1);
    std::unique_ptr<SItemPanel> panel = Take(row, clamped);
    panel->SetItemIndex(row);
    panel->SetVisible(TRUE);
    m_visible.push_back(Shown{std::move(panel), clamped});
    return m_visible.back().panel.get();
}

void SItemPanelPool::EndPass(int hoverRow) {
    for (Shown& shown : m_old) Recycle(&shown, hoverRow);
    m_old.clear();
}

void SItemPanelPool::Recycle(Shown* shown, int hoverRow) {
    if (shown->panel == nullptr) return;
    SItemPanel* panel = shown->panel.get();
    if (panel == m_capture) m_capture = nullptr;
    // Sent while the panel still has its row number and its events are not muted, so the widget
    // inside is left as in a shown row.
    if (panel->GetItemIndex() == hoverRow) panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    SEventSet* events = panel->GetEventSet();
    // Clearing the state for reuse is not a change of the row, so listeners of the panel must not
    // hear of it.
    events->setMutedState(TRUE);
    panel->ModifyState(0, WndState_Check | WndState_Hover);
    panel->ClearInnerFocus();
    panel->SetVisible(FALSE);
    events->setMutedState(FALSE);
    panel->SetItemIndex(-1);
    m_pools[static_cast<size_t>(std::clamp(shown->type, 0, TypeCount() - 1))].push_back(std::move(shown->panel));
}

SItemPanel* SItemPanelPool::PanelAt(const CPoint& pt, CPoint* ptItem) const {
    for (const Shown& shown : m_visible) {
        const CRect rc = shown.panel->GetItemRect();
        if (!rc.PtInRect(pt)) continue;
        if (ptItem != nullptr) *ptItem = CPoint(pt.x - rc.left, pt.y - rc.top);
        return shown.panel.get();
    }
    return nullptr;
}

LRESULT SItemPanelPool::Forward(SItemPanel* panel, UINT msg, WPARAM wParam, const CPoint& pt) {
    const CRect rc = panel->GetItemRect();
    // The point may lie outside the row: y 50 for a row at top 60 becomes -10, which survives the
    // packing because DoFrameEvent unpacks signed values.
    return panel->DoFrameEvent(msg, wParam, MAKELPARAM(pt.x - rc.left, pt.y - rc.top));
}

SStringW SItemPanelPool::CursorName(const SItemPanel* hover, const SStringW& own) const {
    const SItemPanel* panel = m_capture != nullptr ? m_capture : hover;
    const SStringW inner = panel != nullptr ? panel->GetInnerCursorName() : SStringW();
    return inner.IsEmpty() ? own : inner;
}

void SItemPanelPool::SetCapture(SItemPanel* panel, BOOL bCapture) {
    if (bCapture) {
        m_frame->SetCapture();
        m_capture = panel;
        return;
    }
    m_capture = nullptr;
    if (panel == nullptr) m_frame->ReleaseCapture();
}

}  // namespace SOUI
