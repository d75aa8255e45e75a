#pragma once
// The program's list ("listboxEx"), the drop-down list of its combo box: an image column (the
// item's icon, a check mark, a radio mark, or the item's own bitmap), padding inside each
// item, a gap between items, and the hovered item's text (its own tip when it has one) as the
// list's tooltip.
// Owned by its combo box (or its parent window); UI thread only.

#include "SListBox.h"

namespace SOUI {

class SListBoxEx : public SListBox {
    SOUI_CLASS_NAME(SListBoxEx, SListBox, L"listboxEx")
public:
    enum ImageType { kImageIcon = 0, kImageCheck = 1, kImageRadio = 2, kImageAutoIcon = 3 };

    // "imageType", "checkSkin", "radioSkin", "iconSize", "itemPadding", "interval"; invalid
    // values are rejected and leave the old ones.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Image column, offsets and the longest text (by characters) across; all items with their
    // gaps down; margins around, padding above and below.
    CSize GetDesiredSize(int wid, int hei) override;

    int GetImageType() const { return m_imageType; }
    // Left, top, right, bottom in pixels.
    CRect GetItemPaddingPx() const;
    CSize GetIconSizePx() const;
    int GetItemInterval() const override { return m_interval.toPixelSize(m_nScale); }

protected:
    void DrawItem(SRenderTarget& rt, const CRect& rc, int index) override;
    // A whole repaint: items move by their gaps and padding, so one item's rectangle is not enough.
    void RedrawItem(int index) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;

private:
    // The mark skin of the image type (the icon skin for icons); null for automatic icons.
    SSkinObjBase* GetImageSkin() const;
    // The image column's width for the desired size.
    int GetImageWidth() const;

    SLayoutSize m_itemPadding[4];
    SLayoutSize m_interval;
    SLayoutSize m_iconSize[2];
    int m_imageType = kImageIcon;
    SStringW m_strCheckSkin;
    SStringW m_strRadioSkin;
};

}  // namespace SOUI
