#pragma once
// One page of a tab control ("page"): a window with a title.

#include "SWindow.h"

namespace SOUI {

class STabPage : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, L"page")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    SStringW GetTitle() const { return m_title; }
    void SetTitle(const SStringW& title) { m_title = title; }

private:
    SStringW m_title;
};

}  // namespace SOUI
