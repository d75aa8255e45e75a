// System cursors: LoadCursorW for the IDC_ ids and their names on the display.

#include "Cursor.h"

namespace {

struct SystemCursor {
    LPCWSTR id;
    const char* cssName;
};

const SystemCursor kSystemCursors[] = {
    {IDC_ARROW, "default"},       {IDC_IBEAM, "text"},          {IDC_WAIT, "wait"},
    {IDC_CROSS, "crosshair"},     {IDC_SIZENWSE, "nwse-resize"}, {IDC_SIZENESW, "nesw-resize"},
    {IDC_SIZEWE, "ew-resize"},    {IDC_SIZENS, "ns-resize"},     {IDC_SIZEALL, "move"},
    {IDC_NO, "not-allowed"},      {IDC_HAND, "pointer"},         {IDC_APPSTARTING, "progress"},
    {IDC_HELP, "help"},
};

const SystemCursor* Find(const void* id) {
    for (const SystemCursor& c : kSystemCursors) {
        if (static_cast<const void*>(c.id) == id) return &c;
    }
    return nullptr;
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // System cursors are shared handles that are never freed: the id itself is the handle.
    if (instance == nullptr && Find(name) != nullptr) {
        return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

namespace win32 {

const char* CursorCssName(HCURSOR cursor) {
    const SystemCursor* c = Find(cursor);
    return c != nullptr ? c->cssName : "default";
}

}  // namespace win32
