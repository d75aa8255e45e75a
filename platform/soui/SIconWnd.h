#pragma once
// An icon ("icon"): a picture shown at its own size, centred in the client area and shrunk to
// fit, keeping its shape, when the client is smaller. "src" ("TYPE:name") loads it through the
// application's icon loader at the picture's own size. Owned by its parent window; UI thread only.

#include "SBitmap.h"
#include "SWindow.h"

namespace SOUI {

class SIconWnd : public SWindow {
    SOUI_CLASS_NAME(SIconWnd, SWindow, L"icon")
public:
    // "src": E_FAIL, with no icon left, when it names nothing that loads.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Shares `icon` (null: none).
    void SetIcon(SBitmapPtr icon);
    SBitmapPtr GetIcon() const { return m_icon; }
    CSize GetIconSize() const;
    // Where the icon is drawn; empty without one.
    CRect GetIconRect() const;
    // The icon's size plus padding and margin in a content-sized dimension.
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    void OnDrawContent(SRenderTarget& rt) override;

private:
    SBitmapPtr m_icon;
};

}  // namespace SOUI
