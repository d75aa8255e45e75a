/*
 * Draws a row of column headings and turns mouse input on them into resizing, reordering and sort
 * clicks, reported as events. Each column has an array index, which callers use to name it, and a
 * separate place, iOrder, which decides where it is drawn. The places are kept as a permutation of
 * 0 to count - 1 by insertion, deletion and MoveToOrder, and GetItemRect rests on that. A press
 * picks a drag mode, moves act on that mode, and the release clears it before firing the closing
 * event. Painting and hit testing work from the same rectangles, so both follow scrolling and
 * hidden columns.
 */
#include "SHeaderCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SButton.h"
#include "SEvents.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// Base 0 lets the text choose its radix: "0x10" gives 16 and "010" gives 8. Text without a leading
// number gives the fallback, while anything after the digits is ignored.
UINT ParseUInt(const SStringW& text, UINT fallback) {
    if (text.IsEmpty()) return fallback;
    wchar_t* end = nullptr;
    const unsigned long v = std::wcstoul(text.c_str(), &end, 0);
    return end == text.c_str() ? fallback : static_cast<UINT>(v);
}

}  // namespace

SHeaderCtrl::SHeaderCtrl() {
    m_evtSet.AddEvent(EventHeaderClick::EventID, EventHeaderClick::EventName());
    m_evtSet.AddEvent(EventHeaderItemChanging::EventID, EventHeaderItemChanging::EventName());
    m_evtSet.AddEvent(EventHeaderItemChanged::EventID, EventHeaderItemChanged::EventName());
    m_evtSet.AddEvent(EventHeaderItemSwap::EventID, EventHeaderItemSwap::EventName());
    m_evtSet.AddEvent(EventHeaderRelayout::EventID, EventHeaderRelayout::EventName());
}

// --- attributes ---

HRESULT SHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    // Names are compared in lower case, so the literals below must be lower case too.
    const SStringW n = LowerName(name);
    if (n == L"fixwidth") {
        m_bFixWidth = ParseBool(value);
    } else if (n == L"itemswapenable") {
        m_bItemSwapEnable = ParseBool(value);
    } else if (n == L"sortheader") {
        m_bSortHeader = ParseBool(value);
    } else if (n == L"itemskin") {
        m_strItemSkin = value;
    } else if (n == L"sortskin") {
        m_strSortSkin = value;
    } else if (n == L"minitemwidth") {
        SLayoutSize size;
        // A bad or unspecified size is refused before the assignment, so the previous minimum
        // stays in force.
        if (!size.Parse(value) || !size.isSpecified()) return E_FAIL;
        m_minWidth = size;
    } else {
        return SWindow::SetAttribute(name, value, bLoading);
    }
    Invalidate();
    return S_OK;
}

// The base class reads the node first; if it fails, no columns are created.
BOOL SHeaderCtrl::InitFromXml(pugi::xml_node node) {
    if (!SWindow::InitFromXml(node)) return FALSE;
    return CreateItems(node);
}

SStringW SHeaderCtrl::TrimItemText(const SStringW& text) {
    const std::wstring s(text.c_str());
    const wchar_t* kBlank = L" \t\r\n";
    const size_t first = s.find_first_not_of(kBlank);
    if (first == std::wstring::npos) return SStringW();
    const size_t last = s.find_last_not_of(kBlank);
    return SStringW(s.substr(first, last - first + 1).c_str());
}

SHeaderCtrl::ItemXml SHeaderCtrl::ReadItemXml(pugi::xml_node item) const {
    ItemXml out;
    out.text = TrimItemText(XmlToWide(item.child_value()));
    if (SApplication* app = SApplication::getSingletonPtr()) {
        // The prefix is 8 characters long, so "@string/title" is looked up as "title". Text
        // without the prefix is looked up whole. The test needs the prefix at position 0, which is
        // why the text is trimmed first.
        const SStringW key = out.text.Find(L"@string/") == 0 ? out.text.Mid(8) : out.text;
        app->GetUiDef().GetNamedString().Get(key, &out.text);
    }
    // A missing or unreadable width becomes 50.
    if (!ParseInt(XmlAttr(item, "width"), &out.width)) out.width = 50;
    out.sortFlag = ParseUInt(XmlAttr(item, "sortFlag"), ST_NULL);
    out.data = static_cast<LPARAM>(ParseUInt(XmlAttr(item, "userData"), 0));
    return out;
}

BOOL SHeaderCtrl::CreateItems(pugi::xml_node node) {
    // A header without an items element is valid and starts empty. Otherwise the columns are
    // appended in document order, which sets both their index and their place.
    const pugi::xml_node items = node.child("items");
    if (!items) return TRUE;
    for (pugi::xml_node e : items.children("item")) {
        const ItemXml item = ReadItemXml(e);
        InsertItem(-1, item.text, item.width, item.sortFlag, item.data);
    }
    return TRUE;
}

// --- items ---

int SHeaderCtrl::InsertItem(int at, const SStringW& text, const SLayoutSize& width, UINT sortFlag, LPARAM data) {
    const int count = GetItemCount();
    // Any index outside 0 to count, such as the -1 used while loading, means append.
    if (at < 0 || at > count) at = count;
    SHDITEM item;
    item.strRawText = text;
    item.strText = text;
    item.cx = width;
    item.stFlag = sortFlag;
    item.lParam = data;
    // A new column is always shown last, whatever its index. Inserted at index 0 before three
    // others, it gets place 3, and the indexes of the others shift by one while their places stay.
    item.iOrder = count;
    m_arrItems.insert(m_arrItems.begin() + at, item);
    SApplication* app = SApplication::getSingletonPtr();
    // The untranslated text stays in strRawText, so a later language change can translate from it
    // again.
    if (app != nullptr) m_arrItems[at].strText = app->tr(text, GetTrCtx());
    FireRelayout();
    return at;
}

// Closes the gap in the places as well as in the array. With places 0, 2, 1, deleting the first
// column leaves 1, 0. The deleted place has to be read before the erase.
bool SHeaderCtrl::DeleteItem(int index) {
    if (GetItem(index) == nullptr) return false;
    const int order = m_arrItems[index].iOrder;
    m_arrItems.erase(m_arrItems.begin() + index);
    for (SHDITEM& item : m_arrItems) {
        if (item.iOrder > order) --item.iOrder;
    }
    if (m_nHoverItem >= GetItemCount()) m_nHoverItem = -1;
    FireRelayout();
    return true;
}

void SHeaderCtrl::DeleteAllItems() {
    m_arrItems.clear();
    m_nHoverItem = -1;
    FireRelayout();
}

const SHDITEM* SHeaderCtrl::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return &m_arrItems[index];
}

bool SHeaderCtrl::SetItemText(int index, const SStringW& text) {
    if (GetItem(index) == nullptr) return false;
    m_arrItems[index].strRawText = text;
    SApplication* app = SApplication::getSingletonPtr();
    m_arrItems[index].strText = app != nullptr ? app->tr(text, GetTrCtx()) : text;
    Invalidate();
    return true;
}

// A hidden column counts as zero wide, so it takes no room in GetItemRect or GetTotalWidth
// although its stored width is kept.
int SHeaderCtrl::GetItemWidth(int index) const {
    const SHDITEM* item = GetItem(index);
    if (item == nullptr || !item->bVisible) return 0;
    return std::max(0, item->cx.toPixelSize(GetScale()));
}

// Takes pixels, the unit a divider drag measures in; SetItemSize takes a size in any unit.
bool SHeaderCtrl::SetItemWidth(int index, int widthPx) {
    return SetItemSize(index, SLayoutSize(static_cast<float>(widthPx), SLayoutSize::px));
}

// The width is stored as given: the minimum from GetMinItemWidth is not applied here, and no
// relayout event is fired.
bool SHeaderCtrl::SetItemSize(int index, const SLayoutSize& width) {
    if (GetItem(index) == nullptr) return false;
    m_arrItems[index].cx = width;
    Invalidate();
    return true;
}

bool SHeaderCtrl::SetItemSort(int index, UINT sortFlag) {
    if (GetItem(index) == nullptr) return false;
    m_arrItems[index].stFlag = sortFlag;
    Invalidate();
    return true;
}

UINT SHeaderCtrl::GetItemSort(int index) const {
    const SHDITEM* item = GetItem(index);
    return item != nullptr ? item->stFlag : ST_NULL;
}

bool SHeaderCtrl::SetItemData(int index, LPARAM data) {
    if (GetItem(index) == nullptr) return false;
    m_arrItems[index].lParam = data;
    return true;
}

LPARAM SHeaderCtrl::GetItemData(int index) const {
    const SHDITEM* item = GetItem(index);
    return item != nullptr ? item->lParam : 0;
}

// Only the flag changes. Width and place survive hiding, so the column comes back where it was.
bool SHeaderCtrl::SetItemVisible(int index, bool visible) {
    if (GetItem(index) == nullptr) return false;
    m_arrItems[index].bVisible = visible;
    FireRelayout();
    return true;
}

int SHeaderCtrl::GetItemOrder(int index) const {
    const SHDITEM* item = GetItem(index);
    return item != nullptr ? item->iOrder : -1;
}

// Maps a place back to an array index by linear search; -1 when no column has that place.
int SHeaderCtrl::GetItemByOrder(int order) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_arrItems[i].iOrder == order) return i;
    }
    return -1;
}

int SHeaderCtrl::GetTotalWidth() const {
    int total = 0;
    for (int i = 0; i < GetItemCount(); ++i) total += GetItemWidth(i);
    return total;
}

// The offset is not clamped here, so the caller has to keep it in range. A positive value shifts
// the columns to the left.
void SHeaderCtrl::SetScrollOffset(int px) {
    if (px == m_nScrollOffset) return;
    m_nScrollOffset = px;
    Invalidate();
}

int SHeaderCtrl::GetMinItemWidth() const { return std::max(0, m_minWidth.toPixelSize(GetScale())); }

// Called after the change is complete, so a handler already sees the new set of columns.
void SHeaderCtrl::FireRelayout() {
    Invalidate();
    EventHeaderRelayout evt(this);
    FireEvent(evt);
}

// --- geometry ---

CRect SHeaderCtrl::GetItemRect(int index) const {
    const SHDITEM* item = GetItem(index);
    if (item == nullptr || !item->bVisible) return CRect();
    const CRect client = GetClientRect();
    int x = client.left - m_nScrollOffset;
    // Sums the widths of the columns at lower places. With widths 100, 50, 80 at places 2, 0, 1,
    // the first column starts at 50 + 80 = 130, or at 110 when scrolled by 20.
    for (int order = 0; order < item->iOrder; ++order) x += GetItemWidth(GetItemByOrder(order));
    return CRect(x, client.top, x + GetItemWidth(index), client.bottom);
}

int SHeaderCtrl::HitTest(const CPoint& pt) const {
    if (!GetClientRect().PtInRect(pt)) return -1;  // scrolled-out parts of columns
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItemRect(i).PtInRect(pt)) return i;
    }
    return -1;
}

// Returns the column whose right edge is near the point, since that is the one a drag resizes. The
// strip reaches half to each side: with an edge at 100 and half equal to 4, x from 96 to 103 hits.
int SHeaderCtrl::HitTestDivider(const CPoint& pt) const {
    const CRect client = GetClientRect();
    if (!client.PtInRect(pt)) return -1;
    const int half = SLayoutSize::DpToPx(static_cast<float>(kDividerHalf), GetScale());
    // From the last place down, so a zero-width column stays reachable at its right edge.
    for (int order = GetItemCount() - 1; order >= 0; --order) {
        const int index = GetItemByOrder(order);
        if (index < 0 || !m_arrItems[index].bVisible) continue;
        const int edge = GetItemRect(index).right;
        if (pt.x >= edge - half && pt.x < edge + half) return index;
    }
    return -1;
}

// Gives a place, not an index. Only x counts and it is not clipped to the client area, so a
// captured drag may leave the header. Hidden and zero-width columns cannot be hit, but they do
// count in the last place.
int SHeaderCtrl::DropOrderAt(int x, int from) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        const CRect rc = GetItemRect(i);
        if (rc.IsRectEmpty()) continue;
        if (x >= rc.left && x < rc.right) return m_arrItems[i].iOrder;
    }
    // Past either end: the first or the last place.
    const CRect client = GetClientRect();
    if (x < client.left - m_nScrollOffset) return 0;
    if (x >= client.left - m_nScrollOffset + GetTotalWidth()) return GetItemCount() - 1;
    return from;
}

// Shifts the columns between the old and the new place by one towards the gap. Moving place 1 to 3
// turns 2 into 1 and 3 into 2, then the moved column takes 3. The strict comparisons with the old
// place leave the moved column alone in the loop. The new place must lie in 0 to count - 1, or the
// places stop being a permutation.
void SHeaderCtrl::MoveToOrder(int index, int order) {
    const int from = m_arrItems[index].iOrder;
    for (SHDITEM& item : m_arrItems) {
        if (from < order && item.iOrder > from && item.iOrder <= order) --item.iOrder;
        if (order < from && item.iOrder >= order && item.iOrder < from) ++item.iOrder;
    }
    m_arrItems[index].iOrder = order;
}

// --- input ---

void SHeaderCtrl::OnLButtonDown(UINT /*nFlags*/, const CPoint& pt) {
    // With the capture, moves and the release still arrive when the pointer leaves the header.
    SetCapture();
    m_ptDown = pt;
    // Dividers are tested before columns because their strips overlap the columns on both sides.
    // With fixed widths those strips act as ordinary column area.
    const int divider = m_bFixWidth ? -1 : HitTestDivider(pt);
    if (divider >= 0) {
        m_drag = Drag::Divider;
        m_nDragItem = divider;
        m_nDownWidth = GetItemWidth(divider);
        return;
    }
    m_nDragItem = HitTest(pt);
    m_drag = m_nDragItem >= 0 ? Drag::Press : Drag::None;
    Invalidate();
}

void SHeaderCtrl::OnMouseMove(UINT /*nFlags*/, const CPoint& pt) {
    if (m_drag == Drag::Divider) {
        // The width comes from the state at the press, not from the last move, so stopping at the
        // minimum loses nothing. Pressed at x 200 with width 100 and minimum 20, x 90 gives 20 and
        // x 150 gives 50 again.
        const int width = std::max(GetMinItemWidth(), m_nDownWidth + pt.x - m_ptDown.x);
        if (width == GetItemWidth(m_nDragItem)) return;
        SetItemWidth(m_nDragItem, width);
        EventHeaderItemChanging evt(this);
        evt.iItem = m_nDragItem;
        evt.nWidth = width;
        FireEvent(evt);
        return;
    }
    // Small movements stay a press, so a slightly unsteady click still counts. Once the threshold
    // is passed the drag remains a swap, even if the pointer returns, and the release no longer
    // clicks.
    if (m_drag == Drag::Press && m_bItemSwapEnable && std::abs(pt.x - m_ptDown.x) >= kDragThreshold) m_drag = Drag::Swap;
    if (m_drag == Drag::Swap) {
        const int order = DropOrderAt(pt.x, m_arrItems[m_nDragItem].iOrder);
        if (order != m_nDropOrder) {
            m_nDropOrder = order;
            Invalidate();
        }
        return;
    }
    // Hover is not updated while a button drag is in progress.
    if (m_drag == Drag::None) SetHoverItem(HitTest(pt));
}

void SHeaderCtrl::OnLButtonUp(UINT /*nFlags*/, const CPoint& pt) {
    ReleaseCapture();
    // The drag state is copied and cleared before any event is fired, so a handler finds the
    // header at rest and may change its columns.
    const Drag drag = m_drag;
    const int item = m_nDragItem;
    m_drag = Drag::None;
    m_nDragItem = -1;
    m_nDropOrder = -1;
    Invalidate();
    // Columns may have been deleted since the press, so the remembered index is checked again.
    if (item < 0 || item >= GetItemCount()) return;
    if (drag == Drag::Divider) {
        EventHeaderItemChanged evt(this);
        evt.iItem = item;
        evt.nWidth = GetItemWidth(item);
        FireEvent(evt);
        return;
    }
    if (drag == Drag::Swap) {
        const int from = m_arrItems[item].iOrder;
        // The target is worked out from the release point rather than taken from the last move.
        const int to = DropOrderAt(pt.x, from);
        if (to == from) return;
        MoveToOrder(item, to);
        EventHeaderItemSwap evt(this);
        // Both values are places in the display order, not array indexes.
        evt.iOldIndex = from;
        evt.iNewIndex = to;
        FireEvent(evt);
        return;
    }
    // A click needs the release over the column that was pressed. The sort flag is not changed
    // here; the event only tells which column was clicked.
    if (drag != Drag::Press || !m_bSortHeader || HitTest(pt) != item) return;
    EventHeaderClick evt(this);
    evt.iItem = item;
    FireEvent(evt);
}

void SHeaderCtrl::OnMouseLeave() {
    SWindow::OnMouseLeave();
    SetHoverItem(-1);
}

void SHeaderCtrl::SetHoverItem(int index) {
    if (index == m_nHoverItem) return;
    m_nHoverItem = index;
    Invalidate();
}

void SHeaderCtrl::OnLanguageChanged() {
    SWindow::OnLanguageChanged();
    SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return;
    // Translation starts from the raw text, because the shown text is already in the previous
    // language.
    for (SHDITEM& item : m_arrItems) item.strText = app->tr(item.strRawText, GetTrCtx());
    Invalidate();
}

// --- painting ---

void SHeaderCtrl::OnDrawContent(SRenderTarget& rt) {
    for (int order = 0; order < GetItemCount(); ++order) {
        const int index = GetItemByOrder(order);
        const CRect rc = GetItemRect(index);
        if (rc.IsRectEmpty()) continue;
        DWORD state = WndState_Normal;
        // The pressed look covers both a press and a swap drag, but not a resize. Disabled, tested
        // last, overrides every other state.
        if (index == m_nDragItem && m_drag != Drag::Divider) {
            state = WndState_PushDown;
        } else if (index == m_nHoverItem && m_drag == Drag::None) {
            state = WndState_Hover;
        }
        if (IsDisabled(TRUE)) state = WndState_Disable;
        DrawItem(rt, rc, m_arrItems[index], state);
    }
    if (m_drag != Drag::Swap || m_nDropOrder < 0) return;
    // The place the dragged column would land.
    const CRect target = GetItemRect(GetItemByOrder(m_nDropOrder));
    // Columns between the two places close up towards the gap, so a column moved right lands after
    // the target and one moved left lands before it. From place 1 to 3 the line is at the right
    // edge of the column at 3; from 1 to 0 it is at the left edge of the column at 0.
    const int x = m_nDropOrder > m_arrItems[m_nDragItem].iOrder ? target.right - 2 : target.left;
    rt.FillRect(CRect(x, target.top, x + 2, target.bottom), SButton::kAccentColor);
}

void SHeaderCtrl::DrawItem(SRenderTarget& rt, const CRect& rc, const SHDITEM& item, DWORD state) {
    DrawItemBkgnd(rt, rc, state);
    DrawItemLabel(rt, rc, item);
}

void SHeaderCtrl::DrawItemBkgnd(SRenderTarget& rt, const CRect& rc, DWORD state) {
    if (SSkinObjBase* skin = FindSkin(m_strItemSkin)) {
        skin->DrawByState(rt, rc, state);
        return;
    }
    // Without a skin, a disabled column keeps the normal colour, and the separator is the last
    // pixel column inside the rectangle.
    COLORREF back = kNormalColor;
    if (state == WndState_Hover) back = kHoverColor;
    if (state == WndState_PushDown) back = kPushColor;
    rt.FillRect(rc, back);
    rt.FillRect(CRect(rc.right - 1, rc.top, rc.right, rc.bottom), kLineColor);
}

CRect SHeaderCtrl::GetItemTextRect(const CRect& rcItem) const {
    CRect rc = rcItem;
    const int inset = SLayoutSize::DpToPx(static_cast<float>(kTextInset), GetScale());
    rc.DeflateRect(inset, 0, inset, 0);
    // A column narrower than both insets would give a reversed rectangle; it is reduced to zero
    // width instead.
    if (rc.right < rc.left) rc.right = rc.left;
    return rc;
}

void SHeaderCtrl::DrawItemLabel(SRenderTarget& rt, const CRect& rcItem, const SHDITEM& item) {
    CRect text = GetItemTextRect(rcItem);
    if (item.stFlag != ST_NULL) {
        // The sort mark sits at the right; the text keeps clear of it.
        const int mark = 8 * GetScale() / 100;
        const CRect rcMark(text.right - mark, rcItem.top + (rcItem.Height() - mark) / 2, text.right,
                           rcItem.top + (rcItem.Height() + mark) / 2);
        if (SSkinObjBase* skin = FindSkin(m_strSortSkin)) {
            skin->DrawByState(rt, rcMark, item.stFlag == ST_UP ? 0 : 1);
        } else {
            // Each step fills one row, two pixels wider than the one before. At scale 100 the mark
            // is 8 pixels, giving 4 rows of width 2, 4, 6 and 8, starting 2 pixels down so the
            // triangle is centred. For ST_UP the narrow row is on top; any other flag mirrors it.
            const int rows = rcMark.Height() / 2;
            for (int r = 0; r < rows; ++r) {
                const int y = item.stFlag == ST_UP ? rcMark.top + rows / 2 + r : rcMark.top + rows / 2 + rows - 1 - r;
                rt.FillRect(CRect(rcMark.left + rows - r - 1, y, rcMark.left + rows + r + 1, y + 1), kLineColor);
            }
        }
        text.right = rcMark.left - SLayoutSize::DpToPx(4.0f, GetScale());
    }
    rt.DrawText(item.strText, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS, GetFontPx(), GetTextColor());
}

}  // namespace SOUI
