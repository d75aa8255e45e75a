/*
 * Keeps the "title" attribute in the page itself and hands the other attributes to SWindow.
 */
#include "STabPage.h"

#include "SAttrNames.h"

namespace SOUI {

HRESULT STabPage::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"title") {
        m_title = value;
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

}  // namespace SOUI
