/*
 * Checks that system cursor ids load as handles that stay the same from one load to the next and
 * translate to CSS cursor names, while other requests give null and an error code.
 */
#include "Cursor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CursorTest, SystemCursorsLoadAsStableHandlesWithTheirDisplayNames) {
    const struct {
        LPCWSTR id;
        const char* css;
    } kCursors[] = {
        {IDC_ARROW, "default"},    {IDC_HAND, "pointer"},      {IDC_IBEAM, "text"},
        {IDC_SIZEWE, "ew-resize"}, {IDC_SIZENS, "ns-resize"},  {IDC_WAIT, "wait"},
        {IDC_SIZEALL, "move"},     {IDC_NO, "not-allowed"},    {IDC_APPSTARTING, "progress"},
    };
    for (const auto& c : kCursors) {
        SCOPED_TRACE(c.css);
        const HCURSOR cursor = LoadCursorW(nullptr, c.id);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(LoadCursorW(nullptr, c.id), cursor);
        EXPECT_EQ(std::string(win32::CursorCssName(cursor)), c.css);
    }
    EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(CursorTest, UnknownCursorsFailAndShowTheDefault) {
    const LPCWSTR named = L"IDC_CUSTOM";
    // Its address serves as a non-null module handle: with one, even IDC_ARROW is not found.
    int instance = 0;
    const struct {
        HINSTANCE instance;
        LPCWSTR id;
    } kCases[] = {{nullptr, named}, {nullptr, MakeCursorId(1)}, {&instance, IDC_ARROW}};
    for (const auto& c : kCases) {
        // Cleared per row, so an error left by the row before cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(LoadCursorW(c.instance, c.id), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    EXPECT_EQ(std::string(win32::CursorCssName(nullptr)), "default");
}

}  // namespace
