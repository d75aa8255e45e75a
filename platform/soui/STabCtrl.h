#pragma once
// A tab control ("tabctrl"): its "page" children fill it and only the current one is visible
// ("curSel", default 0). Changing the page fires 13000 (cancellable) and 13001.
// With "tabHeight" a strip of page titles ("tabWidth" wide each) sits above the pages: drawn
// with the control's skin by state (current page checked, pointer hover), or without a skin as
// text with an accent underline under the current title. Clicking a title selects its page.
// The strip takes the focus; Left/Right then select the previous/next enabled page and
// Home/End the first/last one, through the same events as a click. Disabled pages are skipped.

#include "SNamedColor.h"
#include "STabPage.h"

namespace SOUI {

class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")
public:
    STabCtrl();
    static constexpr COLORREF kHoverColor = RGBA(0xE6, 0xEE, 0xF8, 0xFF);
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

    // The title cell of page `index`; empty without a title strip.
    CRect GetTabRect(int index) const;
    // The page whose title is under `pt`, or -1.
    int HitTestTab(const CPoint& pt) const;

    // The arrows move between pages, so the host must not take them.
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

protected:
    void OnRelayout(const CRect& rcWnd) override;
    void OnDrawContent(SRenderTarget& rt) override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    void ShowCurrent();
    // The first enabled page from `from` on in steps of `step` (+1 or -1), or -1.
    int FindEnabledPage(int from, int step) const;
    // Selects a page as a click does (a subscriber may cancel) and redraws the strip.
    void SelectPage(int index);
    void SetHoverTab(int index);

    int m_nTabHeight = 0;
    int m_nTabWidth = 80;
    int m_nHoverTab = -1;

    int m_nCurrentPage = 0;
};

}  // namespace SOUI
