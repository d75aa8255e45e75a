#pragma once
// One row of a popup menu: an item (icon column, text, highlighted while hot) or a separator
// line. Made by the menu's window for its root; owned by its parent; UI thread only.
//
// Look: the "skin" attribute drawn by state over the whole row (hover = hot), else the
// "colorHover" fill while hot; the "icon" skin centred in the icon column; separators draw
// "sepSkin", else a "colorSep" line across the middle.

#include "SWindow.h"

namespace SOUI {

class SMenuExItem : public SWindow {
    SOUI_CLASS_NAME(SMenuExItem, SWindow, L"menuitem")
public:
    static constexpr COLORREF kDefaultHoverColor = 0xFFF8EEE8;  // packed RGBA
    static constexpr COLORREF kDefaultSepColor = 0xFFE0E0E0;

    void SetSeparator(bool bSeparator) { m_bSeparator = bSeparator; }
    bool IsSeparator() const { return m_bSeparator; }
    // Hot: the row the mouse or the keyboard points at.
    void SetHot(bool bHot);
    bool IsHot() const { return (m_dwState & WndState_Hover) != 0; }

    // "icon", "sepSkin", "iconWidth", "textMargin"; the rest as any widget.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Icon column plus the text plus a margin on both sides.
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    void OnDrawBkgnd(SRenderTarget& rt) override;
    void OnDrawContent(SRenderTarget& rt) override;
    BOOL WantsCommandOnClick() const override { return !m_bSeparator && m_nID != 0; }

private:
    CRect TextRect() const;

    bool m_bSeparator = false;
    SStringW m_strIcon;
    SStringW m_strSepSkin;
    SLayoutSize m_iconWidth{0.0f, SLayoutSize::dp};
    SLayoutSize m_textMargin{12.0f, SLayoutSize::dp};
};

}  // namespace SOUI
