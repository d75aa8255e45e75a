/*
 * Checks the number and target-size fields as plain functions, with no window involved. Typing or
 * stepping takes the field's text and returns an outcome: the value to keep, whether the text must
 * be rewritten, and for number fields which step buttons stay enabled. ShowTargetSize goes the
 * other way, from stored bytes to a text and a unit.
 */
#include "ImgParamFields.h"

#include <gtest/gtest.h>

namespace {

// Typing always stores something: an empty field becomes 1, and "12abc" counts as 12 without its
// text being touched. The up button goes off at the maximum and the down button at 1.
TEST(ImgParamFieldsTest, TypedValuesAreClampedIntoTheirRange) {
    const struct {
        const wchar_t* text;
        int max;
        int value;
        const wchar_t* rewrite;  // null: the text stays
        bool up, down;
    } kCases[] = {
        {L"0", 100, 1, L"1", true, false},          {L"150", 100, 100, L"100", false, true},
        {L"29", 100, 29, nullptr, true, true},       {L"", 100, 1, L"1", true, false},
        {L"12abc", 100, 12, nullptr, true, true},      {L"49999", 49999, 49999, nullptr, false, true},
        {L"99999", 49999, 49999, L"49999", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        const NumberFieldOutcome out = TypeNumberField(c.text, c.max);
        EXPECT_TRUE(out.store);
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(out.rewrite, c.rewrite != nullptr);
        // The text is compared only where a rewrite is due; a null here would otherwise be read as
        // a string.
        if (c.rewrite != nullptr) { EXPECT_EQ(out.text, c.rewrite); }
        EXPECT_EQ(out.upEnabled, c.up);
        EXPECT_EQ(out.downEnabled, c.down);
    }
}

// A step that would leave the range is refused rather than clamped and stored: "1" with -1 gives
// store false, yet the button states are still reported.
TEST(ImgParamFieldsTest, StepButtonsNeverLeaveOneToMax) {
    const struct {
        const wchar_t* text;
        int delta, max;
        bool store;
        int value;
        bool up, down;
    } kCases[] = {
        {L"1", -1, 100, false, 0, true, false},  // down at 1 stays 1
        {L"2", -1, 100, true, 1, true, false},
        {L"99", +1, 100, true, 100, false, true},
        {L"100", +1, 100, false, 0, false, true},
        {L"50", +1, 49999, true, 51, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)) + " " + std::to_string(c.delta));
        const NumberFieldOutcome out = StepNumberField(c.text, c.delta, c.max);
        EXPECT_EQ(out.store, c.store);
        // A refused step's value and text are left unchecked, so the 0 in those rows is not an
        // expected result.
        if (c.store) {
            EXPECT_EQ(out.value, c.value);
            EXPECT_EQ(out.text, std::to_wstring(c.value));
        }
        EXPECT_EQ(out.upEnabled, c.up);
        EXPECT_EQ(out.downEnabled, c.down);
    }
}

// Unit 0 is KB and unit 1 is MB: "200" gives 200 * 1024 = 204800 bytes, and "1.5" gives 1.5 *
// 1048576 = 1572864. The cap of 4095 MB is the last whole megabyte count that fits 32 bits, since
// 4096 MB is exactly 2^32.
TEST(ImgParamFieldsTest, TargetSizesTravelUnsignedAndShowInTheirUnit) {
    const struct {
        const wchar_t* text;
        int unit;
        uint32_t bytes;
        const wchar_t* rewrite;  // null: the text stays
    } kTyped[] = {
        {L"200", 0, 204800, nullptr},
        {L"5000", 1, 4095u * 1048576u, L"4095"},  // capped, and above 2 GB still positive
        {L"2048", 1, 2048u * 1048576u, nullptr},
        {L"1.5", 1, 1572864, nullptr},
        {L"", 0, 0, nullptr},
        // A typed minus would wrap to almost 4 GB; more than six figures of KB past 32 bits.
        {L"-1", 0, 0, L"0"},
        {L"-3", 1, 0, L"0"},
        {L"9999999", 0, 999999u * 1024u, L"999999"},
        {L"999999", 0, 999999u * 1024u, nullptr},
    };
    for (const auto& c : kTyped) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        const TargetSizeOutcome out = TypeTargetSize(c.text, c.unit);
        EXPECT_EQ(out.bytes, c.bytes);
        EXPECT_EQ(out.rewrite, c.rewrite != nullptr);
        if (c.rewrite != nullptr) {
            EXPECT_EQ(out.text, c.rewrite);
        }
    }
    // MB is used from 1048576 bytes up. One byte less stays in KB and rounds to "1024", as 1048575
    // / 1024 is just under 1024.
    const struct {
        uint32_t bytes;
        const wchar_t* text;
        int unit;
    } kShown[] = {
        {204800, L"200", 0}, {1048576, L"1", 1}, {1048575, L"1024", 0}, {4095u * 1048576u, L"4095", 1}, {0, L"0", 0},
    };
    for (const auto& c : kShown) {
        SCOPED_TRACE(c.bytes);
        const TargetSizeDisplay shown = ShowTargetSize(c.bytes);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.unit, c.unit);
    }
}

}  // namespace
