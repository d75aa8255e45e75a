#include "STextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SFixedTextMeasurer.h"

using namespace SOUI;

namespace {

std::vector<std::wstring> Lines(const STextLayout& layout) {
    std::vector<std::wstring> out;
    for (const SStringW& line : layout.GetLines()) out.push_back(line.str());
    return out;
}

}  // namespace

TEST(STextLayoutTest, LinesBreakAtLineFeedsAndWrapAtSpacesCjkAndInsideOverlongWords) {
    // Fixed metrics at 10 px: narrow 5, wide 10.
    SFixedTextMeasurer m;
    const struct {
        const wchar_t* text;
        int width;
        std::vector<std::wstring> want;
    } kCases[] = {
        {L"", -1, {}},
        {L"ab\ncd", -1, {L"ab", L"cd"}},
        {L"ab\r\ncd", -1, {L"ab", L"cd"}},
        {L"ab\rcd", -1, {L"ab", L"cd"}},
        {L"ab\n\ncd", -1, {L"ab", L"", L"cd"}},
        {L"ab\n", -1, {L"ab"}},  // a final line feed opens no line
        {L"ab\n\n", -1, {L"ab", L""}},
        {L"\n", -1, {L""}},
        {L"aa bb cc", -1, {L"aa bb cc"}},
        {L"aa bb cc", 0, {L"aa bb cc"}},  // no width: no wrapping
        {L"aa bb cc", 25, {L"aa bb", L"cc"}},
        {L"aa bb cc", 24, {L"aa", L"bb", L"cc"}},
        {L"aa   bb", 15, {L"aa", L"bb"}},  // the spaces at the break are dropped
        {L"ab   ", 10, {L"ab"}},
        {L"中文字符", 25, {L"中文", L"字符"}},  // between any two CJK characters
        {L"ab中文", 25, {L"ab中", L"文"}},
        {L"中文。", 20, {L"中", L"文。"}},  // no line starts with a full stop
        {L"（中）文", 30, {L"（中）", L"文"}},  // nor ends with an opening bracket
        {L"abcdefghij", 20, {L"abcd", L"efgh", L"ij"}},  // over-long word by characters
        {L"a bcdefghijk", 20, {L"a", L"bcde", L"fghi", L"jk"}},
        {L"abcdefgh ij", 20, {L"abcd", L"efgh", L"ij"}},
        {L"中  x", 5, {L"中", L"x"}},  // one character wider than the line stays whole
        {L"aa bb\ncc dd ee", 25, {L"aa bb", L"cc dd", L"ee"}},
        {L"aa bb\n\ncc", 10, {L"aa", L"bb", L"", L"cc"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " text #" << std::wstring(c.text).size());
        EXPECT_EQ(Lines(STextLayout(m, c.text, 10, c.width)), c.want);
    }
}

TEST(STextLayoutTest, ExtentIsTheWidestLineByTheLineCount) {
    SFixedTextMeasurer m;
    const struct {
        const wchar_t* text;
        int width;
        CSize want;
    } kCases[] = {
        {L"", -1, CSize(0, 0)},
        {L"ab\n中文字", -1, CSize(30, 26)},
        {L"ab\n", -1, CSize(10, 13)},
        {L"\n\n", -1, CSize(0, 26)},
        {L"aa bb cc dd", 25, CSize(25, 26)},
        {L"中文字符五", 25, CSize(20, 39)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.text).size());
        EXPECT_EQ(STextLayout::Measure(m, c.text, 10, c.width), c.want);
    }
    const STextLayout layout(m, L"a\n中文", 10);
    EXPECT_EQ(layout.GetLineHeight(), 13);
    EXPECT_EQ(layout.GetLineWidth(0), 5);
    EXPECT_EQ(layout.GetLineWidth(1), 20);
}
