/*
 * Checks ClampOutParamRanges, which walks a table of rows up to the end row and puts a row's
 * default into its field when the value lies outside the row's bounds. A row holds a name, a
 * member pointer, a type code, the default, the lower bound and the upper bound. The tests compare
 * whole records before and after, and then try rows that must have no effect.
 */
#include "OutParamRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Record {
    int32_t count = 0;
    int64_t big = 0;
    double ratio = 0;
    float scale = 0;
    int32_t untouched = 0;
};

// The integer defaults carry fractions to show the conversion: 2.9 is stored as 2 and -3.7 as -3.
// That -3 lies below the row's own lower bound of -1, so a default is stored without being checked
// against the bounds.
const OutParamRange<Record> kTable[] = {
    {L"count", &Record::count, kRangeInt32, 2.9, 0, 10},
    {L"big", &Record::big, kRangeInt64, -3.7, -1, 4294967296.0},
    {L"ratio", &Record::ratio, kRangeDouble, 0.5, 0.1, 1.0},
    {L"scale", &Record::scale, kRangeFloat, 1.25, 0.5, 2.0},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
    {L"untouched", &Record::untouched, kRangeInt32, 7, 0, 1},  // after the end row: never read
};

}  // namespace

TEST(OutParamRangeTest, OutOfRangeFieldsTakeTheirDefaultAndOthersStay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Record in;
        Record want;
    } kCases[] = {
        {"inside", {5, 7, 0.3, 1.0f, 9}, {5, 7, 0.3, 1.0f, 9}},
        {"lower bounds stay", {0, -1, 0.1, 0.5f, 0}, {0, -1, 0.1, 0.5f, 0}},
        {"upper bounds stay", {10, 4294967296LL, 1.0, 2.0f, 0}, {10, 4294967296LL, 1.0, 2.0f, 0}},
        // Defaults are truncated toward zero for integers and narrowed for float.
        {"below", {-1, -2, 0.0, 0.25f, 0}, {2, -3, 0.5, 1.25f, 0}},
        {"above", {11, 4294967297LL, 1.5, 3.0f, 5}, {2, -3, 0.5, 1.25f, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Record r = c.in;
        ClampOutParamRanges(kTable, r);
        EXPECT_EQ(r.count, c.want.count);
        EXPECT_EQ(r.big, c.want.big);
        EXPECT_DOUBLE_EQ(r.ratio, c.want.ratio);
        EXPECT_FLOAT_EQ(r.scale, c.want.scale);
        EXPECT_EQ(r.untouched, c.want.untouched);
    }
    Record r;
    r.ratio = nan;
    r.scale = std::numeric_limits<float>::quiet_NaN();
    ClampOutParamRanges(kTable, r);
    EXPECT_TRUE(std::isnan(r.ratio));  // compares false both ways
    EXPECT_TRUE(std::isnan(r.scale));
}

TEST(OutParamRangeTest, EmptyTablesAndMismatchedRowsChangeNothing) {
    const OutParamRange<Record> kEmpty[] = {{nullptr, {}, kRangeEnd, 0, 0, 0}};
    const OutParamRange<Record> kOdd[] = {
        {L"count as double", &Record::count, kRangeDouble, 1, 0, 1},  // type and field disagree
        {L"unknown type", &Record::count, 9, 1, 0, 1},
        {L"no field", {}, kRangeInt32, 1, 0, 1},
        {nullptr, {}, kRangeEnd, 0, 0, 0},
    };
    for (const auto* table : {kEmpty, kOdd}) {
        // 50 lies outside the 0 to 1 of each odd row, so a row that took effect would show as a
        // changed value.
        Record r{50, 50, 50, 50, 50};
        ClampOutParamRanges(table, r);
        EXPECT_EQ(r.count, 50);
        EXPECT_EQ(r.big, 50);
    }
}
