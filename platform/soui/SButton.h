#pragma once
// A push button ("button"): a click always fires the command event; "accel" names a key that
// presses it; focusable by default.

#include "IAcceleratorTarget.h"
#include "SAccelerator.h"
#include "SNamedColor.h"
#include "SWindow.h"

namespace SOUI {

class SButton : public SWindow, public IAcceleratorTarget {
    SOUI_CLASS_NAME(SButton, SWindow, L"button")
public:
    SButton();
    ~SButton() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool OnAcceleratorPressed(const SAccelerator& accel) override;
    SAccelerator GetAccel() const { return m_accel; }
    // The program's accent colour.
    static constexpr COLORREF kAccentColor = RGBA(0x17, 0x79, 0xE2, 0xFF);
    static void PaintButtonFace(SRenderTarget& rt, const CRect& rc, DWORD state, int scale);

protected:
    // The face (skin, else the drawn accent face) over the whole widget, the text inside the padding.
    void OnDrawContent(SRenderTarget& rt) override;
    void OnDrawFocus(SRenderTarget& rt) override;
    // The widget's rectangle less its margin.
    CRect GetFaceRect() const;
    BOOL WantsCommandOnClick() const override { return TRUE; }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    // No skin or background of its own: the kit draws the accent face.
    bool HasDrawnFace() const;
    COLORREF GetFaceTextColor() const;

    SAccelerator m_accel;
    bool m_bAccelRegistered = false;
};

}  // namespace SOUI
