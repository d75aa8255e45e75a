/*
 * Looks up a system cursor id by normalising the given name and scanning a short fixed table.
 */
#include "SCursorNames.h"

#include "SAttrNames.h"

namespace SOUI {

namespace {

struct CursorName {
    const wchar_t* name;
    LPCWSTR id;
};

const CursorName kCursorNames[] = {
    {L"arrow", IDC_ARROW},       {L"ibeam", IDC_IBEAM},      {L"wait", IDC_WAIT},
    {L"cross", IDC_CROSS},       {L"sizenwse", IDC_SIZENWSE}, {L"sizenesw", IDC_SIZENESW},
    {L"sizewe", IDC_SIZEWE},     {L"sizens", IDC_SIZENS},     {L"sizeall", IDC_SIZEALL},
    {L"no", IDC_NO},             {L"hand", IDC_HAND},         {L"appstarting", IDC_APPSTARTING},
    {L"help", IDC_HELP},
};

}  // namespace

LPCWSTR CursorIdFromName(const SStringW& name) {
    SStringW key = LowerName(name);
    // Table names are lower case without underscores, so "Size_WE" becomes "sizewe" here and
    // matches; an entry containing an underscore would never match.
    key.Replace(L"_", L"");
    for (const CursorName& c : kCursorNames) {
        if (key == c.name) return c.id;
    }
    return nullptr;
}

}  // namespace SOUI
