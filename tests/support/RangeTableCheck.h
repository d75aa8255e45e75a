#pragma once
// Checks a feature's settings range table row by row: the rows are the expected ones, in order,
// and clamping keeps each field's bounds and puts a value just outside them back to the default
// without touching the other fields. Header only; every feature's settings test uses it.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "OutParamRange.h"
#include "Utf.h"

namespace testing_support {

template <class Settings>
struct ExpectedIntRange {
    const wchar_t* key;
    int32_t Settings::*field;
    int32_t def;
    int32_t min;
    int32_t max;
};

template <class Settings>
void ExpectIntRangeTable(const OutParamRange<Settings>* table, const std::vector<ExpectedIntRange<Settings>>& rows,
                         Settings& settings) {
    size_t count = 0;
    while (table[count].type != kRangeEnd) ++count;
    ASSERT_EQ(count, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& want = rows[i];
        const auto& row = table[i];
        SCOPED_TRACE(win32::EncodeUtf8(want.key));
        EXPECT_EQ(std::wstring(row.key), want.key);
        EXPECT_EQ(row.type, kRangeInt32);
        const auto* member = std::get_if<int32_t Settings::*>(&row.field);
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(*member == want.field);
        EXPECT_EQ(row.def, want.def);
        EXPECT_EQ(row.min, want.min);
        EXPECT_EQ(row.max, want.max);

        const int64_t below = int64_t{want.min} - 1, above = int64_t{want.max} + 1;
        const struct {
            int64_t value;
            int32_t after;
        } kValues[] = {{want.min, want.min}, {want.max, want.max}, {below, want.def}, {above, want.def}};
        for (const auto& v : kValues) {
            if (v.value < std::numeric_limits<int32_t>::min() || v.value > std::numeric_limits<int32_t>::max()) {
                continue;  // the field cannot hold it
            }
            SCOPED_TRACE(v.value);
            // Every other field sits at its own bound, which must survive.
            for (const auto& other : rows) settings.*other.field = other.max;
            settings.*want.field = static_cast<int32_t>(v.value);
            ClampOutParamRanges(table, settings);
            EXPECT_EQ(settings.*want.field, v.after);
            for (const auto& other : rows) {
                if (other.field != want.field) {
                    EXPECT_EQ(settings.*other.field, other.max);
                }
            }
        }
    }
}

}  // namespace testing_support
