/*
 * Checks the name table behind CtrlName: its order, its slot size, a few id-to-name pairs and its
 * two ends. The loops run up to CN_Count, so they take in new entries by themselves.
 */
#include "CtrlNames.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

TEST(CtrlNamesTest, NamesAreUniqueAndInOrdinalOrderWithUpperCaseFirst) {
    for (int i = 1; i < CN_Count; ++i) {
        const wchar_t* prev = CtrlName(static_cast<CtrlNameId>(i - 1));
        const wchar_t* name = CtrlName(static_cast<CtrlNameId>(i));
        SCOPED_TRACE(std::wstring(prev) + L" < " + name);
        // Strictly less between neighbours proves order and uniqueness together. The comparison is
        // by character code: 'P' (0x50) comes before '_' (0x5F), and '_' before 'a' (0x61).
        EXPECT_LT(std::wcscmp(prev, name), 0);
    }
}

TEST(CtrlNamesTest, EveryNameFitsItsSlotWithTheTerminator) {
    for (int i = 0; i < CN_Count; ++i) {
        const wchar_t* name = CtrlName(static_cast<CtrlNameId>(i));
        ASSERT_NE(name, nullptr);
        EXPECT_GT(std::wcslen(name), 0u);
        // The longest name that passes has kCtrlNameSlot - 1 characters, which leaves one for the
        // terminator.
        EXPECT_LT(std::wcslen(name), kCtrlNameSlot) << i;
    }
}

TEST(CtrlNamesTest, IdsNameTheirEntries) {
    const struct {
        CtrlNameId id;
        const wchar_t* name;
    } kCases[] = {
        {CN_bg_mask, L"bg_mask"},           // first
        {CN_btnSelectPage, L"btnSelectPage"},
        {CN_btn_PixelHeight_down, L"btn_PixelHeight_down"},  // '_' sorts after upper case
        {CN_btn_add, L"btn_add"},
        {CN_part_caption, L"part_caption"},
        {CN_template, L"template"},
        {CN_zipsize, L"zipsize"},            // last
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(CtrlName(c.id), c.name);
    }
    // Adding or removing a name means changing this number too.
    EXPECT_EQ(CN_Count, 285);
}

TEST(CtrlNamesTest, IdsOutsideTheTableGiveNull) {
    EXPECT_EQ(CtrlName(static_cast<CtrlNameId>(-1)), nullptr);
    EXPECT_EQ(CtrlName(CN_Count), nullptr);
}
