#pragma once
// The base of combo boxes ("combobase"): a box showing the current item, a drop button at its
// right (its "btnSkin", else a drawn arrow), and a drop-down list in a framed popup placed below
// the box (above it when the monitor's work area has no room below). With "dropDown" 0 the box holds an edit for typing. The list itself
// belongs to the subclass. A changed selection fires 19000.
// Owned by its parent window; owns its drop-down window. UI thread only.

#include <memory>

#include "ISDropDownOwner.h"
#include "SDropDownWnd.h"
#include "SWindow.h"

namespace SOUI {

class SComboBase : public SWindow, public ISDropDownOwner {
    SOUI_CLASS_NAME(SComboBase, SWindow, L"combobase")
public:
    static constexpr int kEditId = -100;
    static constexpr int kListBoxId = -200;

    SComboBase();
    ~SComboBase() override;
    // "canWheel", "dropDown", "dropHeight", "curSel", "btnSkin", "animateTime", "autoFitDropBtn".
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    virtual int GetCurSel() const = 0;
    virtual int GetCount() const = 0;
    virtual BOOL SetCurSel(int index) = 0;
    virtual SStringW GetLBText(int index, BOOL bRawText = FALSE) const = 0;

    // Opens the drop-down (nothing when it is open or the box is disabled).
    void DropDown();
    void CloseUp(UINT code = IDCANCEL);
    bool IsDropped() const { return m_pDropDownWnd != nullptr; }
    SDropDownWnd* GetDropDownWnd() const { return m_pDropDownWnd.get(); }

    // "dropHeight" in pixels (negative: fit the items).
    int GetDropHeight() const { return m_nDropHeight.toPixelSize(m_nScale); }
    int GetInitSel() const { return m_iInitSel; }
    // The edit of a box with "dropDown" 0, else null.
    SWindow* GetEditWnd() const { return m_pEdit; }
    bool IsDropdownList() const { return m_bDropdown; }
    bool CanWheel() const { return m_bCanWheel; }
    int GetAnimateTime() const { return m_nAnimTime; }

    // The drop button: at the right of the client area, the button skin's size (square at the
    // box's height without a skin); with "autoFitDropBtn" a taller skin is scaled to the box.
    CRect GetDropBtnRect() const;
    // Where the current item's text goes: the client area left of the button.
    virtual CRect GetTextRect() const;
    // The button skin's frame: 3 disabled, 2 pushed (open), 1 hovered, 0 otherwise.
    int GetBtnState() const;

    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

    // --- ISDropDownOwner ---
    SWindow* GetDropDownOwner() override { return this; }
    void OnCreateDropDown(SDropDownWnd* pDropDown) override;
    void OnDestroyDropDown(SDropDownWnd* pDropDown) override;

protected:
    // Builds the list from the combo's element; false when there is none.
    virtual BOOL CreateListBox(pugi::xml_node node) = 0;
    // Pixels the drop-down needs.
    virtual int GetListBoxHeight() = 0;
    // The popup rectangle (screen pixels) of `nHeight` for this box; true when it opens below.
    virtual bool CalcPopupRect(int nHeight, CRect& rcPopup);
    virtual std::unique_ptr<SDropDownWnd> CreateDropDownWnd();
    // The selection changed: fires 19000 with it.
    virtual void OnSelChanged();

    // The "dropdownStyle" element is kept for the drop-down; the edit and the list are made.
    void OnInitFinished(pugi::xml_node node) override;
    void OnRelayout(const CRect& rcWnd) override;
    // The current item's text and the drop button: its skin, else a drawn arrow.
    void OnDrawContent(SRenderTarget& rt) override;
    // A dotted frame inside the text area (boxes with an edit have the caret).
    void OnDrawFocus(SRenderTarget& rt) override;
    // The kit's arrow for the button state (GetBtnState) in `rcBtn`.
    void DrawDropArrow(SRenderTarget& rt, const CRect& rcBtn, int btnState) const;
    // The drop-down's root at the box's scale, the kit's frame (white, a grey border, padding),
    // then the "dropdownStyle" attributes over it. Before the window is made, so its height
    // can leave room for the frame.
    void ApplyDropDownLook(SDropDownWnd* pDropDown) const;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    SLayoutSize m_nDropHeight{200.0f, SLayoutSize::dp};
    bool m_bCanWheel = true;

private:
    // Moves the selection by `step` items when that stays inside the list.
    void StepSelection(int step);
    void SetBtnHover(bool hover);

    bool m_bDropdown = true;
    int m_iInitSel = -1;
    SStringW m_strBtnSkin;
    int m_nAnimTime = 200;
    bool m_bAutoFitDropBtn = true;
    bool m_bBtnHover = false;
    SWindow* m_pEdit = nullptr;  // a child, owned by the tree
    pugi::xml_document m_xmlDropdownStyle;
    std::unique_ptr<SDropDownWnd> m_pDropDownWnd;
    // A closed drop-down whose window may still be inside its own message handling.
    std::unique_ptr<SDropDownWnd> m_pClosedDropDown;
};

}  // namespace SOUI
