#pragma once
// What a list view reads from its "template" element: sizes, and the row locator they choose.

#include <pugixml.hpp>

#include "IListViewItemLocator.h"
#include "SLayoutSize.h"

namespace SOUI {

// The size attribute `name` of `tpl`; `def` when it is missing or does not parse.
SLayoutSize TemplateSize(pugi::xml_node tpl, const char* name, const wchar_t* def);

// A fixed-height locator when "itemHeight" is above 0 at `scale`, else a flexible one whose
// unmeasured rows are "defHeight" (default 30dp) tall. The caller holds the one reference.
IListViewItemLocator* CreateTemplateItemLocator(pugi::xml_node tpl, const SLayoutSize& divider, int scale);

}  // namespace SOUI
