#include "SPangoTextMeasurer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "STextLayout.h"

using namespace SOUI;

TEST(SPangoTextMeasurerTest, WrapsChineseAndLatinWithinTheWidth) {
    SPangoTextMeasurer pango;
    const SStringW text(L"批量转换文件时，请保持网络连接畅通。 The quick brown fox jumps over the lazy dog");
    const int px = 16;
    const int width = 120;
    const STextLayout layout(pango, text, px, width);
    ASSERT_GE(layout.GetLines().size(), 4u);
    std::wstring joined;
    for (size_t i = 0; i < layout.GetLines().size(); ++i) {
        const SStringW& line = layout.GetLines()[i];
        SCOPED_TRACE(i);
        EXPECT_FALSE(line.IsEmpty());
        EXPECT_LE(layout.GetLineWidth(i), width);
        EXPECT_EQ(layout.GetLineWidth(i), pango.MeasureLine(line, px).cx);
        EXPECT_NE(line.str().back(), L' ');
        joined += line.str();
    }
    // Nothing but the spaces at the breaks goes missing; Latin words stay whole.
    std::wstring expected = text.str();
    std::erase(expected, L' ');
    std::erase(joined, L' ');
    EXPECT_EQ(joined, expected);
    for (const wchar_t* word : {L"quick", L"brown", L"jumps", L"over", L"lazy"}) {
        const auto& lines = layout.GetLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const SStringW& l) { return l.Find(word) >= 0; }))
            << std::string(word, word + std::wcslen(word));
    }
    for (const SStringW& line : layout.GetLines()) EXPECT_NE(line.str().front(), L'。');
    EXPECT_EQ(layout.GetExtent().cy, static_cast<int>(layout.GetLines().size()) * pango.LineHeight(px));
    // An over-long word still breaks, between characters.
    const STextLayout narrow(pango, L"abcdefghijklmnopqrstuvwxyz", px, 60);
    EXPECT_GE(narrow.GetLines().size(), 3u);
    for (size_t i = 0; i < narrow.GetLines().size(); ++i) EXPECT_LE(narrow.GetLineWidth(i), 60);
}

TEST(SPangoTextMeasurerTest, LineHeightHoldsTheFontAndGrowsWithIt) {
    SPangoTextMeasurer pango;
    for (int px : {12, 15, 18, 24}) {
        SCOPED_TRACE(px);
        EXPECT_GE(pango.LineHeight(px), static_cast<int>(px * 1.25 + 0.5));
        EXPECT_LE(pango.LineHeight(px), px * 2);
        EXPECT_EQ(pango.MeasureLine(L"中文 Ag", px).cy, pango.LineHeight(px));
    }
    EXPECT_GT(pango.LineHeight(24), pango.LineHeight(12));
}

TEST(SPangoTextMeasurerTest, WidthsGrowInProportionToTheFontSize) {
    // Rounded glyph positions would put 15 px several pixels off 1.25 x 12 px.
    SPangoTextMeasurer pango;
    const SStringW text(L"Convert PDF files in batches, quickly and safely 批量转换");
    const int base = pango.MeasureLine(text, 12).cx;
    ASSERT_GT(base, 200);
    for (int px : {15, 18, 24}) {
        SCOPED_TRACE(px);
        EXPECT_NEAR(pango.MeasureLine(text, px).cx, base * px / 12.0, 2.0);
    }
}
