/*
 * Gives list items an optional image beside the text and takes image kind, skins, padding and
 * spacing from attributes. Icon size and item padding are kept as layout sizes and turned into
 * pixels with m_nScale at each use, so a new scale needs no conversion of stored values. Measuring
 * and painting both go through GetImageSkin, which picks the skin for the current image kind.
 */
#include "SListBoxEx.h"

#include <algorithm>
#include <vector>

#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "WindowTextFit.h"

namespace SOUI {

namespace {

// Exactly `count` comma-separated layout sizes into `out`; nothing changes on failure.
bool ParseSizeList(const SStringW& value, SLayoutSize* out, int count) {
    // Collects into a temporary list so that a bad part or a wrong count leaves `out` untouched:
    // "4,2" fits a count of 2, "4" or "4,2,1" does not.
    std::vector<SLayoutSize> sizes;
    int start = 0;
    for (;;) {
        const int comma = value.Find(L',', start);
        const SStringW part = comma < 0 ? value.Mid(start) : value.Mid(start, comma - start);
        SLayoutSize v;
        if (!v.Parse(part)) return false;
        sizes.push_back(v);
        if (comma < 0) break;
        start = comma + 1;
    }
    if (static_cast<int>(sizes.size()) != count) return false;
    std::copy(sizes.begin(), sizes.end(), out);
    return true;
}

int ImageTypeFromName(const SStringW& value) {
    // The position is stored as m_imageType and compared with the kImage constants, so the order
    // here must match theirs.
    const wchar_t* const kNames[] = {L"icon", L"check", L"radio", L"autoIcon"};
    for (int i = 0; i < 4; ++i) {
        if (value == kNames[i]) return i;
    }
    return -1;
}

}  // namespace

HRESULT SListBoxEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"imagetype") {
        const int type = ImageTypeFromName(value);
        if (type < 0) return E_FAIL;
        m_imageType = type;
    } else if (n == L"checkskin") {
        m_strCheckSkin = value;
    } else if (n == L"radioskin") {
        m_strRadioSkin = value;
    } else if (n == L"iconsize") {
        if (!ParseSizeList(value, m_iconSize, 2)) return E_FAIL;
    } else if (n == L"itempadding") {
        if (!ParseSizeList(value, m_itemPadding, 4)) return E_FAIL;
    } else if (n == L"interval") {
        if (!m_interval.Parse(value)) return E_FAIL;
        UpdateViewSize();
    } else {
        return SListBox::SetAttribute(name, value, bLoading);
    }
    if (!bLoading) Invalidate();
    return S_OK;
}

// --- geometry ---

CRect SListBoxEx::GetItemPaddingPx() const {
    return CRect(m_itemPadding[0].toPixelSize(m_nScale), m_itemPadding[1].toPixelSize(m_nScale),
                 m_itemPadding[2].toPixelSize(m_nScale), m_itemPadding[3].toPixelSize(m_nScale));
}

CSize SListBoxEx::GetIconSizePx() const {
    return CSize(m_iconSize[0].toPixelSize(m_nScale), m_iconSize[1].toPixelSize(m_nScale));
}

SSkinObjBase* SListBoxEx::GetImageSkin() const {
    switch (m_imageType) {
    case kImageIcon: return GetIconSkin();
    case kImageCheck: return FindSkin(m_strCheckSkin);
    case kImageRadio: return FindSkin(m_strRadioSkin);
    default: return nullptr;
    }
}

int SListBoxEx::GetImageWidth() const {
    if (m_imageType == kImageAutoIcon) return GetIconSizePx().cx;
    const SSkinObjBase* skin = GetImageSkin();
    return skin != nullptr ? skin->GetSkinSize().cx : 0;
}

CSize SListBoxEx::GetDesiredSize(int /*wid*/, int /*hei*/) {
    // The text with the most characters stands for the widest (the first of equal ones).
    int longest = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (longest < 0 || GetText(i).GetLength() > GetText(longest).GetLength()) longest = i;
    }
    // Comparing lengths saves measuring every text; only the chosen one is measured.
    const int textWidth = longest >= 0 ? MeasureWindowText(this, GetText(longest)).cx : 0;
    const CRect margin = GetMarginPx();
    const CRect padding = GetPaddingPx();
    const int n = GetCount();
    const int cx = GetImageWidth() + std::max(0, OffsetPx(m_iconX)) + std::max(0, OffsetPx(m_textX)) + textWidth +
                   margin.left + margin.right;
    // Spacing lies only between items: 3 items of 20 pixels with an interval of 2 need 2 * 2 + 20
    // * 3 = 64, plus margins and padding. The test for n > 0 keeps an empty list from subtracting
    // an interval.
    const int cy = margin.top + margin.bottom + (n > 0 ? GetItemInterval() * (n - 1) + GetItemHeight() * n : 0) +
                   padding.top + padding.bottom;
    return CSize(cx, cy);
}

// --- input ---

void SListBoxEx::OnMouseMove(UINT nFlags, const CPoint& pt) {
    // Read before the base call, which can move the hover item; the tooltip is set only when
    // another item is entered. An item's own tip wins over its text.
    const int old = GetHoverItem();
    SListBox::OnMouseMove(nFlags, pt);
    const int now = GetHoverItem();
    if (now == old || now < 0) return;
    const SStringW own = GetItemTip(now);
    SetToolTipText(own.IsEmpty() ? GetText(now, TRUE) : own);
}

// --- painting ---

void SListBoxEx::RedrawItem(int index) {
    if (index >= 0 && IsVisible(TRUE)) Invalidate();
}

void SListBoxEx::DrawItem(SRenderTarget& rt, const CRect& rcItem, int index) {
    CRect rc = rcItem;
    rc.DeflateRect(GetItemPaddingPx());
    const ItemLook look = GetItemLook(index);
    DrawItemFrame(rt, rc, look);

    CSize image;
    SSkinObjBase* skin = GetImageSkin();
    // An item image of -1 hides the image for check and radio kinds too; `image` then stays empty
    // and the text moves left into its place.
    const bool drawSkin = skin != nullptr && GetItemImage(index) != -1;
    // No code attaches an item bitmap, so automatic icons leave the column empty.
    if (drawSkin) image = skin->GetSkinSize();
    const int x = rc.left + std::max(0, OffsetPx(m_iconX));
    // A negative m_iconY means half the spare item height: 7 pixels for a 16-pixel image in a
    // 30-pixel item, and 0 when the image is taller.
    const int y = OffsetPx(m_iconY) >= 0 ? rc.top + OffsetPx(m_iconY)
                                         : rc.top + std::max((GetItemHeight() - image.cy) / 2, 0);
    if (drawSkin) {
        // Icons use the item's image number as the frame; check and radio skins use the state from
        // the item's look.
        const int frame = m_imageType == kImageIcon ? GetItemImage(index) : static_cast<int>(look.skinState);
        skin->DrawByIndex(rt, CRect(x, y, x + image.cx, y + image.cy), frame);
    }
    CRect rcText = rc;
    rcText.left = rc.left + image.cx + std::max(0, OffsetPx(m_textX));
    DrawItemText(rt, rcText, index, look);
}

}  // namespace SOUI
