#pragma once
// A list of text items ("listbox"), each with an icon index and a data word, drawn one below
// the other at "itemHeight" and scrolled by the vertical bar. A press selects (with "hotTrack"
// the release does, and the hovered item is shown hot); the arrows and page keys move the
// selection. A user's change fires 12000 (a subscriber may cancel it), then 12001.
// Owned by its parent window, or by the combo box it serves; UI thread only.

#include <vector>

#include "SNamedColor.h"
#include "SScrollView.h"

namespace SOUI {

class SSkinObjBase;

class SListBox : public SScrollView {
    SOUI_CLASS_NAME(SListBox, SScrollView, L"listbox")
public:
    SListBox();
    // "itemHeight", "itemSkin", "iconSkin", "icon-x", "icon-y", "text-x", "text-y", "hotTrack";
    // the item colours are colour attributes of the window.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    // --- items ---
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Before `index` (-1 or past the end: appended); the new item's index.
    int InsertString(int index, const SStringW& text, int image = -1, LPARAM data = 0);
    int AddString(const SStringW& text, int image = -1, LPARAM data = 0) { return InsertString(-1, text, image, data); }
    bool DeleteString(int index);
    void DeleteAll();
    // The translated text (raw: as given); empty outside the items.
    SStringW GetText(int index, BOOL bRawText = FALSE) const;
    int GetItemImage(int index) const;
    LPARAM GetItemData(int index) const;
    bool SetItemData(int index, LPARAM data);
    // The item's own tip, such as the whole text of an item shown shortened; empty: none.
    SStringW GetItemTip(int index) const;
    bool SetItemTip(int index, const SStringW& tip);

    // --- selection and hover ---
    int GetCurSel() const { return m_iSelItem; }
    // -1 clears; false outside the items. Fires the selection events only with `bNotifyChange`.
    bool SetCurSel(int index, BOOL bNotifyChange = FALSE);
    int GetHoverItem() const { return m_iHoverItem; }
    bool IsHotTrack() const { return m_bHotTrack; }
    // Scrolls the least that shows the whole item.
    void EnsureVisible(int index);

    // --- geometry (pixels at the list's scale) ---
    int GetItemHeight() const;
    // The item's rectangle at the current scroll position (it may lie outside the client area).
    CRect GetItemRect(int index) const;
    // The item under `pt` (host pixels), -1 outside the items, between them and on the bars.
    int HitTest(const CPoint& pt) const;

    SSkinObjBase* GetItemSkin() const { return FindSkin(m_strItemSkin); }
    SSkinObjBase* GetIconSkin() const { return FindSkin(m_strIconSkin); }

    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

    // The item backgrounds used when neither "colorItemSelBkgnd"/"colorItemHotBkgnd" nor an
    // item skin is given.
    static constexpr COLORREF kDefaultSelBkgnd = RGBA(0xDC, 0xEB, 0xFC, 0xFF);
    static constexpr COLORREF kDefaultHotBkgnd = RGBA(0xF0, 0xF5, 0xFB, 0xFF);

protected:
    // How one item looks in its state: colours left at 0 with their flags false are not set.
    struct ItemLook {
        COLORREF bkgnd = 0;
        bool hasBkgnd = false;
        COLORREF text = 0;
        bool hasText = false;
        DWORD skinState = 0;
    };
    ItemLook GetItemLook(int index) const;
    // Fills the background and draws the item skin of the look.
    void DrawItemFrame(SRenderTarget& rt, const CRect& rc, const ItemLook& look) const;
    // The item text in `rc` (single line, vertically centred unless "text-y" is set; centred
    // or right-aligned as "align" asks, shortened as "dotted"/"ellipsis" ask).
    void DrawItemText(SRenderTarget& rt, const CRect& rc, int index, const ItemLook& look);
    // Draws item `index` in `rc`.
    virtual void DrawItem(SRenderTarget& rt, const CRect& rc, int index);
    virtual void RedrawItem(int index);
    // Pixels between two items.
    virtual int GetItemInterval() const { return 0; }
    // Changes the selection as the user does: 12000 (cancellable), then 12001. False: cancelled.
    bool NotifySelChange(int oldSel, int newSel);
    // Sets the hovered item (-1: none) and redraws both.
    void SetHoverItem(int index);
    // Recomputes the scrolled extent after the items or their height changed.
    void UpdateViewSize();

    // An offset attribute in pixels; -1 when it is not set.
    int OffsetPx(const SLayoutSize& size) const { return size.isSpecified() ? size.toPixelSize(m_nScale) : -1; }

    void OnDrawContent(SRenderTarget& rt) override;
    void OnRelayout(const CRect& rcWnd) override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    SLayoutSize m_itemHeight{20.0f, SLayoutSize::dp};
    SStringW m_strItemSkin;
    SStringW m_strIconSkin;
    SLayoutSize m_iconX{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_iconY{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_textX{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_textY{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    bool m_bHotTrack = false;

private:
    struct Item {
        SStringW strRawText;
        SStringW strText;  // translated
        int nImage = -1;
        LPARAM lParam = 0;
        SStringW strTip;
    };
    SStringW Translate(const SStringW& raw) const;
    // The item a key moves the selection to.
    int KeyTarget(UINT nChar) const;

    std::vector<Item> m_items;
    int m_iSelItem = -1;
    int m_iHoverItem = -1;
    bool m_bPressOnItems = false;
};

}  // namespace SOUI
