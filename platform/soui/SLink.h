#pragma once
// A text link ("link"): text in the link colour ("colorText", the accent colour by default),
// underlined while the pointer is over it and then in "colorTextHover" (by default a darker
// accent, or the link's own "colorText"); a click or Space fires the command event.

#include "SNamedColor.h"
#include "SWindow.h"

namespace SOUI {

class SLink : public SWindow {
    SOUI_CLASS_NAME(SLink, SWindow, L"link")
public:
    SLink();
    static constexpr COLORREF kDisabledColor = RGBA(0x8C, 0x92, 0x9A, 0xFF);
    static constexpr COLORREF kHoverColor = RGBA(0x10, 0x5F, 0xB5, 0xFF);

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    BOOL WantsCommandOnClick() const override { return TRUE; }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    // The text colour for the state: disabled, hovered or normal.
    COLORREF LinkColor() const;
};

}  // namespace SOUI
