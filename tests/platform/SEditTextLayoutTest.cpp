#include "SEditTextLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "CountingTextMeasurer.h"
#include "SFixedTextMeasurer.h"

using namespace SOUI;
using testing_support::CountingTextMeasurer;

namespace {

// 12 px: a narrow character advances 6 px, a wide one 12, a line is 15 px.
constexpr int kFont = 12;

struct Range {
    int start;
    int end;
    friend bool operator==(const Range& a, const Range& b) { return a.start == b.start && a.end == b.end; }
};

std::vector<Range> Ranges(const SEditTextLayout& layout) {
    std::vector<Range> out;
    for (const auto& line : layout.GetLines()) out.push_back({line.start, line.end});
    return out;
}

}  // namespace

TEST(SEditTextLayoutTest, LinesKnowTheirRangesOfTheText) {
    SFixedTextMeasurer m;
    const struct {
        const wchar_t* what;
        const wchar_t* text;
        int wrap;
        bool multi;
        std::vector<Range> lines;
    } kCases[] = {
        {L"empty text has one empty line", L"", -1, true, {{0, 0}}},
        {L"wrapped at a space, which no line shows", L"abc def ghi", 50, true, {{0, 7}, {8, 11}}},
        {L"several spaces dropped at a wrap", L"abc def   ghi", 50, true, {{0, 7}, {10, 13}}},
        {L"wide characters wrap between them", L"确定取消", 30, true, {{0, 2}, {2, 4}}},
        {L"a word longer than the line breaks inside", L"abcdefghij", 30, true, {{0, 5}, {5, 10}}},
        {L"CR LF is one break", L"a\r\nb", -1, true, {{0, 1}, {3, 4}}},
        {L"lone CR and LF break too", L"a\rb\nc", -1, true, {{0, 1}, {2, 3}, {4, 5}}},
        {L"a final line feed opens an empty line", L"a\n", -1, true, {{0, 1}, {2, 2}}},
        {L"empty paragraphs keep their lines", L"\n\n", -1, true, {{0, 0}, {1, 1}, {2, 2}}},
        {L"leading spaces stay", L"  ab", 100, true, {{0, 4}}},
        {L"single line shows line feeds as spaces", L"a\r\nb", 10, false, {{0, 4}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const SEditTextLayout layout(m, c.text, kFont, c.wrap, c.multi);
        EXPECT_EQ(Ranges(layout), c.lines);
    }
}

TEST(SEditTextLayoutTest, ExtentIsTheWidestLineByTheLines) {
    SFixedTextMeasurer m;
    EXPECT_EQ(SEditTextLayout(m, L"ab\n确定abc", kFont, -1, true).GetExtent(), CSize(42, 30));
    EXPECT_EQ(SEditTextLayout(m, L"abc def ghi", kFont, 50, true).GetExtent(), CSize(42, 30));
    EXPECT_EQ(SEditTextLayout(m, L"", kFont, -1, true).GetExtent(), CSize(0, 15));
    const SEditTextLayout single(m, L"a\nb", kFont, -1, false);
    EXPECT_EQ(single.GetExtent(), CSize(18, 15));
    EXPECT_EQ(single.GetLineText(0), L"a b");
}

TEST(SEditTextLayoutTest, PointsAndOffsetsMapBothWays) {
    SFixedTextMeasurer m;
    // "abc def" [0, 7) over "ghi" [8, 11); "确" is 12 px wide.
    const SEditTextLayout layout(m, L"abc def ghi确", kFont, 50, true);
    ASSERT_EQ(layout.GetLineCount(), 2);
    const struct {
        int line;
        int x;
        int boundary;
        int character;
    } kCases[] = {
        {0, -5, 0, 0},   // left of the line
        {0, 0, 0, 0},    //
        {0, 2, 0, 0},    // left of a's middle
        {0, 3, 1, 0},    // at the middle: the boundary after it
        {0, 41, 7, 6},   // inside the last character, right half
        {0, 90, 7, 6},   // right of the line
        {1, 23, 11, 11}, // left half of the wide character
        {1, 24, 12, 11}, // its middle
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line * 1000 + c.x);
        EXPECT_EQ(layout.OffsetFromX(c.line, c.x), c.boundary);
        EXPECT_EQ(layout.CharFromX(c.line, c.x), c.character);
    }
    EXPECT_EQ(layout.XOfOffset(0, 4), 24);
    EXPECT_EQ(layout.XOfOffset(0, 8), 42);  // a dropped space is at the line's end
    EXPECT_EQ(layout.XOfOffset(1, 12), 30);
    EXPECT_EQ(layout.LineOfOffset(7), 0);
    EXPECT_EQ(layout.LineOfOffset(8), 1);  // a wrap point is on the line it starts
    EXPECT_EQ(layout.LineFromY(-3), 0);
    EXPECT_EQ(layout.LineFromY(14), 0);
    EXPECT_EQ(layout.LineFromY(15), 1);
    EXPECT_EQ(layout.LineFromY(500), 1);
    EXPECT_EQ(SEditTextLayout(m, L"", kFont, -1, true).CharFromX(0, 3), -1);
}

TEST(SEditTextLayoutTest, PointsOnALineOfAnyLengthCostOneMeasureOfIt) {
    // A pasted item of 100,000 characters on one line; every point maps as on a short line.
    const int length = 100000;
    const std::wstring text = std::wstring(length / 2, L'1') + std::wstring(length / 2, L'\u786E');  // 6 px, then 12 px
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-line" : "single-line");
        CountingTextMeasurer m;
        const SEditTextLayout layout(m, text, kFont, -1, multi);
        ASSERT_EQ(layout.GetLineCount(), 1);
        m.measured = 0;
        // A measure per character before a point stops here, in moments, instead of minutes on.
        m.limit = 4 * static_cast<size_t>(length);
        const int half = 6 * length / 2;
        const struct {
            int x;
            int boundary;
            int character;
        } kCases[] = {
            {-4, 0, 0},
            {6 * 12345 + 2, 12345, 12345},
            {6 * 12345 + 3, 12346, 12345},
            {half + 12 * 100 + 5, length / 2 + 100, length / 2 + 100},
            {half + 12 * 100 + 6, length / 2 + 101, length / 2 + 100},
            {half + 12 * length, length, length - 1},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.x);
            EXPECT_EQ(layout.OffsetFromX(0, c.x), c.boundary);
            EXPECT_EQ(layout.CharFromX(0, c.x), c.character);
            EXPECT_EQ(layout.XOfOffset(0, c.boundary), c.boundary <= length / 2 ? 6 * c.boundary
                                                                               : half + 12 * (c.boundary - length / 2));
        }
        // The line was measured once for all of them, not once per character before a point.
        EXPECT_LE(m.measured, static_cast<size_t>(length));
    }
}
