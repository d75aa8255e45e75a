#pragma once
// Column header of a list view ("header"): draws, resizes and reorders columns.
// Items keep their index for life; "order" is their place on screen. Dragging a divider
// resizes the column left of it (not below the minimum width; not with "fixWidth"), dragging
// an item with "itemSwapEnable" moves it to another place, a click with "sortHeader" fires
// 18000. Widths are layout sizes, so a scale change keeps them. Owned by its parent window;
// UI thread only.

#include <vector>

#include "SLayoutSize.h"
#include "SNamedColor.h"
#include "SWindow.h"

namespace SOUI {

// Sort flags of an item.
constexpr UINT ST_NULL = 0;
constexpr UINT ST_UP = 1;
constexpr UINT ST_DOWN = 2;

struct SHDITEM {
    SStringW strRawText;
    SStringW strText;  // translated
    SLayoutSize cx{50.0f, SLayoutSize::px};
    UINT stFlag = ST_NULL;
    int iOrder = 0;
    LPARAM lParam = 0;
    bool bVisible = true;
};

class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SHeaderCtrl, SWindow, L"header")
public:
    static constexpr COLORREF kNormalColor = RGBA(0xF5, 0xF7, 0xFA, 0xFF);
    static constexpr COLORREF kHoverColor = RGBA(0xE6, 0xEE, 0xF8, 0xFF);
    static constexpr COLORREF kPushColor = RGBA(0xD0, 0xDD, 0xF0, 0xFF);
    static constexpr COLORREF kLineColor = RGBA(0xDD, 0xE1, 0xE6, 0xFF);
    // Half the width of the zone around a column's right edge that grabs the divider (dp).
    static constexpr int kDividerHalf = 3;
    // Moves shorter than this (px) are a click, not a swap drag.
    static constexpr int kDragThreshold = 4;
    // Space between a column's edges and its text (dp): the list gives its cells the same.
    static constexpr int kTextInset = 8;

    SHeaderCtrl();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;

    // Inserts before index `at` (-1 or past the end: appends), placed last on screen; its index.
    int InsertItem(int at, const SStringW& text, const SLayoutSize& width, UINT sortFlag = ST_NULL, LPARAM data = 0);
    int InsertItem(int at, const SStringW& text, int widthPx, UINT sortFlag = ST_NULL, LPARAM data = 0) {
        return InsertItem(at, text, SLayoutSize(static_cast<float>(widthPx), SLayoutSize::px), sortFlag, data);
    }
    bool DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_arrItems.size()); }
    const SHDITEM* GetItem(int index) const;

    bool SetItemText(int index, const SStringW& text);
    // Pixels at the header's scale; 0 for a hidden or unknown item.
    int GetItemWidth(int index) const;
    bool SetItemWidth(int index, int widthPx);
    bool SetItemSize(int index, const SLayoutSize& width);
    bool SetItemSort(int index, UINT sortFlag);
    UINT GetItemSort(int index) const;
    bool SetItemData(int index, LPARAM data);
    LPARAM GetItemData(int index) const;
    bool SetItemVisible(int index, bool visible);
    int GetItemOrder(int index) const;
    // The item shown at place `order`, or -1.
    int GetItemByOrder(int order) const;

    // Sum of the visible items' widths (px).
    int GetTotalWidth() const;
    // The list scrolls its columns by this many pixels to the left.
    void SetScrollOffset(int px);
    int GetScrollOffset() const { return m_nScrollOffset; }

    // Host-client rectangle of an item; empty when hidden or unknown.
    CRect GetItemRect(int index) const;
    // The item under `pt`, or -1.
    int HitTest(const CPoint& pt) const;
    // The item whose right-edge divider is under `pt`, or -1 (also with "fixWidth").
    int HitTestDivider(const CPoint& pt) const;

    // The part of a column rectangle its text may use: the column less the text inset at both sides.
    CRect GetItemTextRect(const CRect& rcItem) const;

    bool IsFixWidth() const { return m_bFixWidth; }
    int GetMinItemWidth() const;

protected:
    // Reads the "items" child; a header without one has no columns. False fails the creation.
    virtual BOOL CreateItems(pugi::xml_node node);
    // Draws one item: background by state, text, sort mark.
    virtual void DrawItem(SRenderTarget& rt, const CRect& rc, const SHDITEM& item, DWORD state);
    // The two halves of DrawItem, for headers that draw more between them.
    void DrawItemBkgnd(SRenderTarget& rt, const CRect& rc, DWORD state);
    // Text and sort mark inside the column rectangle `rcItem`, kept in from its edges.
    void DrawItemLabel(SRenderTarget& rt, const CRect& rcItem, const SHDITEM& item);

    void OnDrawContent(SRenderTarget& rt) override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnLanguageChanged() override;

    // One "item" element of "items": text trimmed of spaces, tabs and line breaks at both ends
    // and resolved as a named string; "width" (default 50), "sortFlag", "userData".
    struct ItemXml {
        SStringW text;
        int width = 50;
        UINT sortFlag = ST_NULL;
        LPARAM data = 0;
    };
    ItemXml ReadItemXml(pugi::xml_node item) const;
    static SStringW TrimItemText(const SStringW& text);
    void SetFixWidth(bool fix) { m_bFixWidth = fix; }

    std::vector<SHDITEM> m_arrItems;

private:
    enum class Drag { None, Press, Divider, Swap };
    // The place a swap drag would drop the dragged item at for pointer x.
    int DropOrderAt(int x, int from) const;
    void MoveToOrder(int index, int order);
    void FireRelayout();
    void SetHoverItem(int index);

    bool m_bFixWidth = false;
    bool m_bItemSwapEnable = true;
    bool m_bSortHeader = true;
    SStringW m_strItemSkin;
    SStringW m_strSortSkin;
    SLayoutSize m_minWidth{10.0f, SLayoutSize::dp};
    int m_nScrollOffset = 0;

    int m_nHoverItem = -1;
    Drag m_drag = Drag::None;
    int m_nDragItem = -1;
    CPoint m_ptDown;
    int m_nDownWidth = 0;
    int m_nDropOrder = -1;
};

}  // namespace SOUI
