#include "STabCtrl.h"

#include "SAttrNames.h"

namespace SOUI {

STabCtrl::STabCtrl() {
    m_evtSet.AddEvent(EventTabSelChanging::EventID, EventTabSelChanging::EventName());
    m_evtSet.AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::EventName());
}

HRESULT STabCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"cursel") return SWindow::SetAttribute(name, value, bLoading);
    int index = 0;
    if (!ParseInt(value, &index) || index < 0) return E_FAIL;
    if (bLoading) {
        m_nCurrentPage = index;  // the pages come after the attributes
        return S_OK;
    }
    return SetCurSel(index) ? S_OK : E_FAIL;
}

void STabCtrl::OnInitFinished(pugi::xml_node /*node*/) {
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
    if (changing.bCancel) return FALSE;
    const int old = m_nCurrentPage;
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
    ShowCurrent();
    return GetItemCount() - 1;
}

BOOL STabCtrl::RemoveItem(int index) {
    STabPage* page = GetItem(index);
    if (page == nullptr) return FALSE;
    DestroyChild(page);
    if (m_nCurrentPage >= GetItemCount()) m_nCurrentPage = GetItemCount() - 1;
    if (m_nCurrentPage < 0) m_nCurrentPage = 0;
    ShowCurrent();
    return TRUE;
}

void STabCtrl::ShowCurrent() {
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->SetVisible(i == m_nCurrentPage ? TRUE : FALSE);
}

void STabCtrl::OnRelayout(const CRect& rcWnd) {
    SWindow::OnRelayout(rcWnd);
    // Every page fills the control, shown or not, so a page switch needs no new layout.
    const CRect client = GetClientRect();
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->Move(client);
}

}  // namespace SOUI
