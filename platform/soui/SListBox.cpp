/*
 * Keeps a vector of text items and shows them as rows of one height, so a row's place follows from
 * its index by arithmetic alone. Changes to the items or their height end in UpdateViewSize, which
 * gives the base scroll view the new extent. Mouse and key input is turned into an index by
 * HitTest or KeyTarget and goes through NotifySelChange, which fires the events around the change.
 * Painting walks the rows in view and builds an ItemLook for each. Selection and hover are plain
 * indices, so inserting and deleting must shift them.
 */
#include "SListBox.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

SListBox::SListBox() {
    m_bFocusable = true;
    m_evtSet.AddEvent(EVT_LB_SELCHANGING, EventLBSelChanging::EventName());
    m_evtSet.AddEvent(EVT_LB_SELCHANGED, EventLBSelChanged::EventName());
}

// --- attributes ---

HRESULT SListBox::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    // Names are compared in lower case, so the keys in the table and in the branches below must be
    // written in lower case too.
    const SStringW n = LowerName(name);
    SLayoutSize* size = FindNamedSize(n, {{L"itemheight", &m_itemHeight},
                                          {L"icon-x", &m_iconX},
                                          {L"icon-y", &m_iconY},
                                          {L"text-x", &m_textX},
                                          {L"text-y", &m_textY}});
    if (size != nullptr) {
        if (!size->Parse(value)) return E_FAIL;  // a failed parse leaves the size as it was
        // The height is the one size the scrolled extent depends on; the offsets move things
        // inside a row and need just the repaint below.
        if (size == &m_itemHeight) UpdateViewSize();
    } else if (n == L"itemskin") {
        m_strItemSkin = value;
    } else if (n == L"iconskin") {
        m_strIconSkin = value;
    } else if (n == L"hottrack") {
        m_bHotTrack = ParseBool(value);
    } else {
        return SScrollView::SetAttribute(name, value, bLoading);
    }
    if (!bLoading) Invalidate();
    return S_OK;
}

// --- items ---

SStringW SListBox::Translate(const SStringW& raw) const {
    // Without an application object there is no translator, and the text is shown as given.
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? app->tr(raw, GetTrCtx()) : raw;
}

int SListBox::InsertString(int index, const SStringW& text, int image, LPARAM data) {
    if (index < 0 || index > GetCount()) index = GetCount();
    m_items.insert(m_items.begin() + index, Item{text, Translate(text), image, data, SStringW()});
    // An index at or behind the insertion point moves down by one, so it stays with its item: with
    // item 1 selected, inserting at 1 makes the selection 2. Appending shifts nothing, and -1
    // stays -1 because index is at least 0 here.
    if (m_iSelItem >= index) ++m_iSelItem;
    if (m_iHoverItem >= index) ++m_iHoverItem;
    UpdateViewSize();
    return index;
}

bool SListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_items.erase(m_items.begin() + index);
    // An index on the deleted item becomes -1 and one behind it moves up: after deleting item 2, a
    // selection of 5 becomes 4. The second test cannot hit the fresh -1, as index is not negative.
    // The selection is dropped here without firing an event.
    const auto follow = [index](int& at) {
        if (at == index) at = -1;
        if (at > index) --at;
    };
    follow(m_iSelItem);
    follow(m_iHoverItem);
    UpdateViewSize();
    return true;
}

void SListBox::DeleteAll() {
    m_items.clear();
    m_iSelItem = m_iHoverItem = -1;
    UpdateViewSize();
}

SStringW SListBox::GetText(int index, BOOL bRawText) const {
    if (index < 0 || index >= GetCount()) return SStringW();
    return bRawText ? m_items[index].strRawText : m_items[index].strText;
}

int SListBox::GetItemImage(int index) const { return index >= 0 && index < GetCount() ? m_items[index].nImage : -1; }

LPARAM SListBox::GetItemData(int index) const { return index >= 0 && index < GetCount() ? m_items[index].lParam : 0; }

bool SListBox::SetItemData(int index, LPARAM data) {
    if (index < 0 || index >= GetCount()) return false;
    m_items[index].lParam = data;
    return true;
}

SStringW SListBox::GetItemTip(int index) const {
    return index >= 0 && index < GetCount() ? m_items[index].strTip : SStringW();
}

bool SListBox::SetItemTip(int index, const SStringW& tip) {
    if (index < 0 || index >= GetCount()) return false;
    m_items[index].strTip = tip;
    return true;
}

// --- selection and hover ---

bool SListBox::SetCurSel(int index, BOOL bNotifyChange) {
    if (index < -1 || index >= GetCount()) return false;
    // With notification, choosing the current item again succeeds without events; otherwise the
    // result tells whether a subscriber let the change pass.
    if (bNotifyChange) return index == m_iSelItem || NotifySelChange(m_iSelItem, index);
    const int old = m_iSelItem;
    m_iSelItem = index;
    RedrawItem(old);
    RedrawItem(index);
    return true;
}

// The index is stored between the two events: a cancel leaves the selection untouched, and
// subscribers of the second event already read the new one from GetCurSel. Either index may be -1,
// which RedrawItem ignores.
bool SListBox::NotifySelChange(int oldSel, int newSel) {
    EventLBSelChanging changing(this);
    changing.nOldSel = oldSel;
    changing.nNewSel = newSel;
    FireEvent(changing);
    if (changing.bCancel) return false;
    m_iSelItem = newSel;
    RedrawItem(oldSel);
    RedrawItem(newSel);
    EventLBSelChanged changed(this);
    changed.nOldSel = oldSel;
    changed.nNewSel = newSel;
    FireEvent(changed);
    return true;
}

void SListBox::SetHoverItem(int index) {
    if (index == m_iHoverItem) return;
    const int old = m_iHoverItem;
    m_iHoverItem = index;
    RedrawItem(old);
    RedrawItem(index);
}

void SListBox::EnsureVisible(int index) {
    if (index < 0 || index >= GetCount()) return;
    const CRect client = GetClientRect();
    const CRect rc = GetItemRect(index);
    int pos = GetScrollPos(TRUE);
    if (rc.top < client.top) pos -= client.top - rc.top;
    else if (rc.bottom > client.bottom) pos += std::min(rc.bottom - client.bottom, rc.top - client.top);
    if (pos != GetScrollPos(TRUE)) OnScroll(TRUE, SB_THUMBPOSITION, pos);
}

// --- geometry ---

int SListBox::GetItemHeight() const { return std::max(0, m_itemHeight.toPixelSize(m_nScale)); }

// The index is not checked: the rectangle is computed for whatever index is given, so callers
// check the range where it matters.
CRect SListBox::GetItemRect(int index) const {
    const CRect client = GetClientRect();
    const int top = client.top + index * (GetItemHeight() + GetItemInterval()) - GetScrollPos(TRUE);
    return CRect(client.left, top, client.right, top + GetItemHeight());
}

int SListBox::HitTest(const CPoint& pt) const {
    const CRect client = GetClientRect();
    // The pitch is the distance from one item's top to the next. It is tested for 0 before the
    // division below.
    const int pitch = GetItemHeight() + GetItemInterval();
    if (!client.PtInRect(pt) || pitch <= 0) return -1;
    const int y = pt.y - client.top + GetScrollPos(TRUE);
    const int index = y / pitch;
    // The remainder tells an item from the gap after it. With height 20 and interval 2 the pitch
    // is 22, so y = 43 gives index 1 and remainder 21, which lies in the gap and counts as no
    // item.
    if (y % pitch >= GetItemHeight() || index >= GetCount()) return -1;
    return index;
}

void SListBox::UpdateViewSize() {
    const int n = GetCount();
    // There is no gap after the last item: three items of height 20 with interval 2 make 3 * 20 +
    // 2 * 2 = 64.
    const int height = n > 0 ? n * GetItemHeight() + (n - 1) * GetItemInterval() : 0;
    // Width 0: the items are as wide as the client, never scrolled sideways.
    SetViewSize(CSize(0, height));
}

void SListBox::OnRelayout(const CRect& rcWnd) {
    SScrollView::OnRelayout(rcWnd);
    // Runs after the base layout, because EnsureVisible measures against the new client rectangle.
    if (m_iSelItem >= 0) EnsureVisible(m_iSelItem);
}

void SListBox::OnScaleChanged(int scale) {
    SScrollView::OnScaleChanged(scale);
    UpdateViewSize();
}

void SListBox::OnLanguageChanged() {
    // Translation starts from the raw text again; the shown text is already in the previous
    // language and would not serve as a key.
    for (Item& item : m_items) item.strText = Translate(item.strRawText);
    SScrollView::OnLanguageChanged();
}

// --- input ---

void SListBox::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    BOOL vertical = FALSE;
    // Remembers whether the press began on the items, so that OnLButtonUp can ignore a release
    // that ends a scroll bar drag over them.
    m_bPressOnItems = HitScrollBar(pt, &vertical) == kPartNone;
    SScrollView::OnLButtonDown(nFlags, pt);
    if (!m_bPressOnItems || m_bHotTrack) return;
    const int index = HitTest(pt);
    if (index >= 0 && index != m_iSelItem) NotifySelChange(m_iSelItem, index);
}

void SListBox::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    // With hot tracking the item under the release counts, not the one pressed; releasing outside
    // the items gives -1 and selects nothing. The index is taken before the flag it depends on is
    // cleared.
    const int index = m_bPressOnItems && m_bHotTrack ? HitTest(pt) : -1;
    m_bPressOnItems = false;
    if (index >= 0) {
        SetHoverItem(index);
        if (index != m_iSelItem) NotifySelChange(m_iSelItem, index);
    }
    // Last: the click command may close the drop-down this list sits in.
    SScrollView::OnLButtonUp(nFlags, pt);
}

void SListBox::OnMouseMove(UINT nFlags, const CPoint& pt) {
    SScrollView::OnMouseMove(nFlags, pt);
    // Hit testing follows the base call, so scrolling done there is already counted in the
    // position.
    SetHoverItem(HitTest(pt));
}

void SListBox::OnMouseLeave() {
    SScrollView::OnMouseLeave();
    SetHoverItem(-1);
}

// Expects at least one item; OnKeyDown checks that. Without a selection, Up, Down and Page Up give
// item 0, since the index counts from -1 and is clamped. -2 marks a key that does not move the
// selection.
int SListBox::KeyTarget(UINT nChar) const {
    const int pitch = std::max(1, GetItemHeight() + GetItemInterval());
    // A page is the number of whole pitches in the client height: 100 pixels at pitch 22 give 4,
    // so Page Down from item 3 goes to item 7 if there is one. Both lower limits of 1 matter: the
    // first prevents a division by zero, the second keeps the key moving in a very low list.
    const int page = std::max(1, GetClientRect().Height() / pitch);
    const int last = GetCount() - 1;
    switch (nChar) {
    case VK_UP: return std::max(0, m_iSelItem - 1);
    case VK_DOWN: return std::min(last, m_iSelItem + 1);
    case VK_PRIOR: return std::max(0, m_iSelItem - page);
    case VK_NEXT: return std::min(last, std::max(0, m_iSelItem) + page);
    case VK_HOME: return 0;
    case VK_END: return last;
    default: return -2;
    }
}

void SListBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    const int target = GetCount() > 0 ? KeyTarget(nChar) : -2;
    if (target < 0) {
        SScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    if (target != m_iSelItem) NotifySelChange(m_iSelItem, target);
    // Also done when the target is already selected, which brings back a current item that was
    // scrolled out of view.
    EnsureVisible(target);
}

// --- painting ---

void SListBox::RedrawItem(int index) {
    // Indices outside the list are ignored, so callers can pass -1 for no item without a test of
    // their own.
    if (index < 0 || index >= GetCount() || !IsVisible(TRUE)) return;
    CRect rc;
    if (rc.IntersectRect(GetItemRect(index), GetClientRect())) InvalidateRect(rc);
}

// Layers the look from general to special: the plain colours, then the second background for odd
// indices, then the selected or hot state. Selected wins over hot, and hot exists just with hot
// tracking.
SListBox::ItemLook SListBox::GetItemLook(int index) const {
    ItemLook look;
    look.hasBkgnd = GetColorAttr(L"coloritembkgnd", &look.bkgnd);
    look.hasText = GetColorAttr(L"colortext", &look.text);
    COLORREF cr = 0;
    if (index % 2 == 1 && GetColorAttr(L"coloritembkgnd2", &cr)) {
        look.bkgnd = cr;
        look.hasBkgnd = true;
    }
    const bool hasSkin = GetItemSkin() != nullptr;
    const bool selected = index == m_iSelItem;
    const bool hot = !selected && index == m_iHoverItem && m_bHotTrack;
    if (!selected && !hot) return look;
    // An item skin shows the state by its image index, 2 for selected and 1 for hot, and the
    // background keeps its normal colour. Without a skin the background colour has to show the
    // state.
    if (hasSkin) {
        look.skinState = selected ? 2 : 1;
    } else {
        // Without colours of the layout's the kit's own: the current item in a light accent,
        // the hot one a shade lighter.
        if (!GetColorAttr(selected ? L"coloritemselbkgnd" : L"coloritemhotbkgnd", &cr)) {
            cr = selected ? kDefaultSelBkgnd : kDefaultHotBkgnd;
        }
        look.bkgnd = cr;
        look.hasBkgnd = true;
    }
    // Applies to the hot item as well as the selected one, since both get this far.
    if (GetColorAttr(L"colorseltext", &cr)) {
        look.text = cr;
        look.hasText = true;
    }
    return look;
}

void SListBox::DrawItemFrame(SRenderTarget& rt, const CRect& rc, const ItemLook& look) const {
    if (look.hasBkgnd) rt.FillRect(rc, look.bkgnd);
    if (SSkinObjBase* skin = GetItemSkin()) skin->DrawByIndex(rt, rc, static_cast<int>(look.skinState));
}

void SListBox::DrawItemText(SRenderTarget& rt, const CRect& rc, int index, const ItemLook& look) {
    // Just the alignment and ellipsis bits are taken over from the window's text format; the
    // vertical placement is decided below.
    UINT format = DT_SINGLELINE | (GetTextFormat() & (DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS));
    CRect rcText = rc;
    const int textY = OffsetPx(m_textY);
    if (textY >= 0) {
        rcText.top = rc.top + textY;
    } else {
        format |= DT_VCENTER;
    }
    rt.DrawText(GetText(index), &rcText, format, GetFontPx(), look.hasText ? look.text : GetTextColor());
}

void SListBox::DrawItem(SRenderTarget& rt, const CRect& rc, int index) {
    const ItemLook look = GetItemLook(index);
    DrawItemFrame(rt, rc, look);
    CRect rcText = rc;
    SSkinObjBase* icon = GetIconSkin();
    if (icon != nullptr && GetItemImage(index) != -1) {
        const CSize sz = icon->GetSkinSize();
        const int x = rc.left + std::max(0, OffsetPx(m_iconX));
        // Without an offset of its own the icon is centred vertically; one taller than the row
        // starts at the row's top instead of above it.
        const int y = OffsetPx(m_iconY) >= 0 ? rc.top + OffsetPx(m_iconY) : rc.top + std::max(0, (rc.Height() - sz.cy) / 2);
        icon->DrawByIndex(rt, CRect(x, y, x + sz.cx, y + sz.cy), GetItemImage(index));
        rcText.left = x + sz.cx;
    }
    // The text offset counts from the icon's right edge if an icon is drawn, else from the row's
    // left. With icon-x 4, an icon 16 wide and text-x 6 the text starts at 26; an item without an
    // image starts at 6.
    rcText.left += std::max(0, OffsetPx(m_textX));
    DrawItemText(rt, rcText, index, look);
}

void SListBox::OnDrawContent(SRenderTarget& rt) {
    const CRect client = GetClientRect();
    const int pitch = GetItemHeight() + GetItemInterval();
    if (pitch <= 0 || client.IsRectEmpty()) return;
    rt.PushClipRect(client);
    const int first = GetScrollPos(TRUE) / pitch;
    const int onScreen = (client.Height() + pitch - 1) / pitch;
    // One row more than fits is drawn because the first may be partly scrolled out. At pitch 20,
    // client height 50 and scroll position 15, first is 0 and onScreen is 3, yet row 3 still shows
    // at 45 to 65 and needs the extra step.
    for (int i = first; i < first + onScreen + 1 && i < GetCount(); ++i) DrawItem(rt, GetItemRect(i), i);
    rt.PopClip();
}

}  // namespace SOUI
