/*
 * Reads sizes from a list's template element and picks the row locator from them, with defaults
 * standing in for absent or malformed values.
 */
#include "ListViewTemplate.h"

#include "SListViewItemLocatorFix.h"
#include "SListViewItemLocatorFlex.h"
#include "SXmlText.h"

namespace SOUI {

SLayoutSize TemplateSize(pugi::xml_node tpl, const char* name, const wchar_t* def) {
    SLayoutSize sz;
    if (!sz.Parse(XmlAttr(tpl, name))) sz.Parse(SStringW(def));
    return sz;
}

IListViewItemLocator* CreateTemplateItemLocator(pugi::xml_node tpl, const SLayoutSize& divider, int scale) {
    const SLayoutSize itemHeight = TemplateSize(tpl, "itemHeight", L"0");
    IListViewItemLocator* locator = nullptr;
    // The default "0" fails this test, so a template without itemHeight gets the flexible locator.
    if (itemHeight.isSpecified() && itemHeight.toPixelSize(scale) > 0) {
        locator = new SListViewItemLocatorFix(itemHeight, divider);
    } else {
        locator = new SListViewItemLocatorFlex(TemplateSize(tpl, "defHeight", L"30dp"), divider);
    }
    locator->SetScale(scale);
    return locator;
}

}  // namespace SOUI
