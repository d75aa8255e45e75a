#pragma once
// A tab control ("tabctrl"): its "page" children fill it and only the current one is visible
// ("curSel", default 0). Changing the page fires 13000 (cancellable) and 13001.

#include "STabPage.h"

namespace SOUI {

class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")
public:
    STabCtrl();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void OnInitFinished(pugi::xml_node node) override;

    int GetItemCount() const;
    STabPage* GetItem(int index) const;
    int GetCurSel() const { return m_nCurrentPage; }
    // FALSE when out of range or a subscriber cancelled; TRUE also when already current.
    BOOL SetCurSel(int index);
    // The page of that name (its "name" attribute) becomes current.
    BOOL SetCurSel(const SStringW& pageName);
    // Appends a page; its index.
    int InsertItem(STabPage* page);
    BOOL RemoveItem(int index);

protected:
    void OnRelayout(const CRect& rcWnd) override;

private:
    void ShowCurrent();

    int m_nCurrentPage = 0;
};

}  // namespace SOUI
