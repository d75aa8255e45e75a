/*
 * Shows one of its page children at a time and, when a tab height is set, draws and handles a
 * strip of titles above them. Clicks and keys go through SelectPage to SetCurSel, which asks
 * subscribers, stores the index and updates visibility before announcing the change. Page indexes
 * count only STabPage children, so they can differ from child positions. The strip's cells come
 * from GetTabRect for both drawing and hit testing.
 */
#include "STabCtrl.h"

#include <algorithm>

#include "SAttrNames.h"
#include "SButton.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

STabCtrl::STabCtrl() {
    m_evtSet.AddEvent(EventTabSelChanging::EventID, EventTabSelChanging::EventName());
    m_evtSet.AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::EventName());
}

HRESULT STabCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"tabheight" || n == L"tabwidth") {
        int px = 0;
        if (!ParseInt(value, &px) || px < 0) return E_FAIL;
        (n == L"tabheight" ? m_nTabHeight : m_nTabWidth) = px;
        // A title strip takes the focus unless the layout says otherwise.
        if (n == L"tabheight" && m_attrs.count(L"focusable") == 0) m_bFocusable = px > 0;
        // The strip height decides where the pages start, so they are placed again within the
        // unchanged window rectangle.
        if (!bLoading) OnRelayout(m_rcWindow);
        Invalidate();
        return S_OK;
    }
    if (n != L"cursel") return SWindow::SetAttribute(name, value, bLoading);
    int index = 0;
    if (!ParseInt(value, &index) || index < 0) return E_FAIL;
    if (bLoading) {
        m_nCurrentPage = index;  // the pages come after the attributes
        return S_OK;
    }
    // A change cancelled by a subscriber also reports E_FAIL.
    return SetCurSel(index) ? S_OK : E_FAIL;
}

void STabCtrl::OnInitFinished(pugi::xml_node /*node*/) {
    // An index stored while loading was not checked against the pages; one past the end falls back
    // to the first page.
    if (m_nCurrentPage >= GetItemCount()) m_nCurrentPage = 0;
    ShowCurrent();
}

int STabCtrl::GetItemCount() const {
    int count = 0;
    for (SWindow* child : m_children) {
        if (child->IsClass(STabPage::GetClassName())) ++count;
    }
    return count;
}

STabPage* STabCtrl::GetItem(int index) const {
    int at = 0;
    for (SWindow* child : m_children) {
        if (!child->IsClass(STabPage::GetClassName())) continue;
        // at advances for pages only, so other children do not shift the index.
        if (at++ == index) return static_cast<STabPage*>(child);
    }
    return nullptr;
}

BOOL STabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return FALSE;
    if (index == m_nCurrentPage) return TRUE;
    EventTabSelChanging changing(this);
    changing.uOldSel = m_nCurrentPage;
    changing.uNewSel = index;
    FireEvent(changing);
    // Nothing has been changed yet, so a cancel needs no undoing.
    if (changing.bCancel) return FALSE;
    const int old = m_nCurrentPage;
    // Stored before the pages are switched and the event fires, so handlers of the change read the
    // new page from GetCurSel.
    m_nCurrentPage = index;
    ShowCurrent();
    EventTabSelChanged changed(this);
    changed.uOldSel = old;
    changed.uNewSel = index;
    FireEvent(changed);
    return TRUE;
}

BOOL STabCtrl::SetCurSel(const SStringW& pageName) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItem(i)->GetName() == pageName) return SetCurSel(i);
    }
    return FALSE;
}

int STabCtrl::InsertItem(STabPage* page) {
    if (page == nullptr) return -1;
    InsertChild(page);
    // Hides the new page unless its index is the current one, as with the first page added to an
    // empty control whose current index is 0.
    ShowCurrent();
    return GetItemCount() - 1;
}

BOOL STabCtrl::RemoveItem(int index) {
    STabPage* page = GetItem(index);
    if (page == nullptr) return FALSE;
    DestroyChild(page);
    // With three pages and the last one current, removing it leaves two and makes index 1 current.
    // The selection events do not fire on this path.
    if (m_nCurrentPage >= GetItemCount()) m_nCurrentPage = GetItemCount() - 1;
    // Removing the only page gives -1 above; index 0 lets the next page inserted show at once.
    if (m_nCurrentPage < 0) m_nCurrentPage = 0;
    ShowCurrent();
    return TRUE;
}

void STabCtrl::ShowCurrent() {
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->SetVisible(i == m_nCurrentPage ? TRUE : FALSE);
}

void STabCtrl::OnRelayout(const CRect& rcWnd) {
    SWindow::OnRelayout(rcWnd);
    // Every page fills the control below the titles, shown or not, so a page switch needs no new layout.
    CRect client = GetClientRect();
    // The limit keeps the page area from turning inside out when the strip is taller than the
    // client. A height of 30 at scale 150 takes 45 pixels.
    client.top = std::min(client.top + m_nTabHeight * GetScale() / 100, client.bottom);
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->Move(client);
}

CRect STabCtrl::GetTabRect(int index) const {
    // The empty rectangle also makes HitTestTab miss, so without a strip clicks go to the base
    // class.
    if (m_nTabHeight <= 0 || index < 0 || index >= GetItemCount()) return CRect();
    const CRect client = GetClientRect();
    const int w = m_nTabWidth * GetScale() / 100;
    const int h = m_nTabHeight * GetScale() / 100;
    CRect rc(client.left + index * w, client.top, client.left + (index + 1) * w, client.top + h);
    // Cells are cut off at the client edge: with 80 pixel tabs in a 200 pixel client the third
    // covers 160 to 200, and the fourth is empty, so it is neither drawn nor hit.
    rc.IntersectRect(rc, client);
    return rc;
}

int STabCtrl::HitTestTab(const CPoint& pt) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetTabRect(i).PtInRect(pt)) return i;
    }
    return -1;
}

void STabCtrl::OnDrawContent(SRenderTarget& rt) {
    if (m_nTabHeight <= 0) {
        SWindow::OnDrawContent(rt);
        return;
    }
    SSkinObjBase* skin = GetSkin();
    const bool disabled = IsDisabled(TRUE) != FALSE;
    const int fontPx = GetFontPx();
    // The underline is 2 pixels at scale 100, 3 at 150, and stays 2 at smaller scales.
    const int line = std::max(2, 2 * GetScale() / 100);
    for (int i = 0; i < GetItemCount(); ++i) {
        const CRect rc = GetTabRect(i);
        if (rc.IsRectEmpty()) continue;
        // The states are combined as bits: the current page under the pointer carries both check
        // and hover.
        DWORD state = i == m_nCurrentPage ? WndState_Check : WndState_Normal;
        if (i == m_nHoverTab) state |= WndState_Hover;
        if (disabled) state |= WndState_Disable;
        if (skin != nullptr) {
            skin->DrawByState(rt, rc, state);
        } else if ((state & WndState_Hover) != 0 && !disabled) {
            rt.FillRect(rc, kHoverColor);
        }
        CRect rcText = rc;
        const bool current = i == m_nCurrentPage;
        // The accent colour and underline mark the current page only without a skin; a skin shows
        // it through the check state instead.
        const COLORREF color = current && skin == nullptr ? SButton::kAccentColor : GetTextColor();
        rt.DrawText(GetItem(i)->GetTitle(), &rcText, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS, fontPx,
                    color);
        if (current && skin == nullptr) rt.FillRect(CRect(rc.left, rc.bottom - line, rc.right, rc.bottom), SButton::kAccentColor);
    }
}

void STabCtrl::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    const int hit = HitTestTab(pt);
    if (hit < 0) {
        SWindow::OnLButtonDown(nFlags, pt);
        return;
    }
    // A press on a disabled page's title ends here, without a selection and without reaching the
    // base class.
    if (!GetItem(hit)->IsDisabled()) SelectPage(hit);
}

void STabCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    int target = -1;
    switch (nChar) {
    case VK_LEFT:
        // From the first page the search starts at -1 and finds nothing, so the arrows stop at the
        // ends instead of wrapping round.
        target = FindEnabledPage(m_nCurrentPage - 1, -1);
        break;
    case VK_RIGHT:
        target = FindEnabledPage(m_nCurrentPage + 1, 1);
        break;
    case VK_HOME:
        target = FindEnabledPage(0, 1);
        break;
    case VK_END:
        // With no pages this also starts at -1, and no page is selected.
        target = FindEnabledPage(GetItemCount() - 1, -1);
        break;
    default:
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // The four navigation keys count as handled even when there is no page to go to.
    if (target >= 0) SelectPage(target);
}

int STabCtrl::FindEnabledPage(int from, int step) const {
    // Both bounds are tested because step can run either way.
    for (int i = from; i >= 0 && i < GetItemCount(); i += step) {
        if (!GetItem(i)->IsDisabled()) return i;
    }
    return -1;
}

void STabCtrl::SelectPage(int index) {
    // SetCurSel also returns TRUE for the page already current, so the index is compared first to
    // avoid a needless redraw.
    if (index != m_nCurrentPage && SetCurSel(index)) Invalidate();
}

void STabCtrl::OnMouseMove(UINT nFlags, const CPoint& pt) {
    // A pointer outside the titles gives -1, which clears the highlight.
    SetHoverTab(HitTestTab(pt));
    SWindow::OnMouseMove(nFlags, pt);
}

void STabCtrl::OnMouseLeave() {
    SetHoverTab(-1);
    SWindow::OnMouseLeave();
}

void STabCtrl::SetHoverTab(int index) {
    // Mouse moves within one title end here, so a repaint is requested only when the highlighted
    // title changes.
    if (index == m_nHoverTab) return;
    m_nHoverTab = index;
    Invalidate();
}

}  // namespace SOUI
