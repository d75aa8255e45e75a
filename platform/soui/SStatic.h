#pragma once
// A text label ("text"). "multiLines" lets the text break at line feeds when measured.

#include "SWindow.h"

namespace SOUI {

class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool IsMultiLines() const { return m_bMultiLines; }

private:
    bool m_bMultiLines = false;
};

}  // namespace SOUI
