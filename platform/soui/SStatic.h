#pragma once
// A text label ("text"). With "multiLines" its text breaks at line feeds and wraps to the
// client width, when drawn and when sized to its content. "maxWidth" caps the width it sizes
// itself to (margins and padding included): wider multi-line text wraps there.

#include "SWindow.h"

namespace SOUI {

class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool IsMultiLines() const { return m_bMultiLines; }
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    UINT GetTextFormat() const override;

private:
    bool m_bMultiLines = false;
    SLayoutSize m_maxWidth{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};  // no cap
};

}  // namespace SOUI
