#pragma once
// The program's combo box ("comboboxEx"): its list is an SListBoxEx; the box shows the selected
// item's icon beside its text; the drop-down opens with offsets, a minimum width and optionally
// as wide as the widest item, and by default in a drop-down with the program's tooltips. A pick
// in the drop-down fires 19000, then 10001010 with the old and new item, and closes it.
// Owned by its parent window; owns its list box. UI thread only.

#include <memory>

#include "EventCBSelChanging.h"
#include "SComboBase.h"
#include "SListBoxEx.h"

namespace SOUI {

class SComboBoxEx : public SComboBase {
    SOUI_CLASS_NAME(SComboBoxEx, SComboBase, L"comboboxEx")
public:
    SComboBoxEx();
    ~SComboBoxEx() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // List events while the drop-down is open are the combo's business; others go the usual way.
    BOOL FireEvent(EventArgs& evt) override;
    CRect GetTextRect() const override;

    int GetCurSel() const override;
    int GetCount() const override;
    // On success the selection events of the box follow (19000, not 10001010).
    BOOL SetCurSel(int index) override;
    SStringW GetLBText(int index, BOOL bRawText = FALSE) const override;

    SListBoxEx* GetListBox() const { return m_pListBox.get(); }
    int GetListBoxHeight() override;
    bool CalcPopupRect(int nHeight, CRect& rcPopup) override;

    void OnCreateDropDown(SDropDownWnd* pDropDown) override;
    void OnDestroyDropDown(SDropDownWnd* pDropDown) override;

protected:
    BOOL CreateListBox(pugi::xml_node node) override;
    std::unique_ptr<SDropDownWnd> CreateDropDownWnd() override;
    void OnSelChanged() override;
    void OnDrawContent(SRenderTarget& rt) override;
    void OnLanguageChanged() override;
    void OnScaleChanged(int scale) override;

private:
    int Px(const SLayoutSize& size) const { return size.toPixelSize(m_nScale); }
    int IconWidth() const;

    bool m_bCusToolTip = true;
    std::unique_ptr<SListBoxEx> m_pListBox;
    SLayoutSize m_dropOffsetX;
    SLayoutSize m_dropOffsetY;
    SLayoutSize m_dropMinWidth;
    bool m_bDropWrapContent = false;
    SLayoutSize m_textXOffset;
    SLayoutSize m_textYOffset;
    SLayoutSize m_rightSpacing;
};

}  // namespace SOUI
