#include "SPangoTextMeasurer.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <thread>

#include "KitTestApp.h"
#include "SHostWnd.h"
#include "STextLayout.h"
#include "Utf.h"

using namespace SOUI;
using testing_support::KitTestApp;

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

TEST(SPangoTextMeasurerTest, ShortenedLinesFitTheirWidthAndFittingOnesStayWhole) {
    SPangoTextMeasurer pango;
    const int px = 14;
    const SStringW name(L"二〇二六年度批量转换任务的输出报告（最终版本）.pdf");
    const SStringW path(L"/home/用户/文档/很长的文件夹名称/另一个文件夹/" + name.str());
    const int width = pango.MeasureLine(name, px).cx / 2;
    for (SEllipsis mode : {SEllipsis::End, SEllipsis::Path}) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (const SStringW& text : {name, path}) {
            const CSize fit = pango.MeasureFitLine(text, px, width, mode);
            EXPECT_LE(fit.cx, width);
            EXPECT_GT(fit.cx, width - 2 * px);  // uses the room it has
            EXPECT_EQ(fit.cy, pango.LineHeight(px));
        }
        EXPECT_EQ(pango.MeasureFitLine(name, px, 1000, mode), pango.MeasureLine(name, px));
        EXPECT_EQ(pango.MeasureFitLine(name, px, width, SEllipsis::None), pango.MeasureLine(name, px));
    }
    // The shown text is the kept text with "…" for what is hidden, as wide as measured: the
    // padding Pango gives its ellipsis is not part of the line.
    const SStringW shown = pango.FitLine(name, px, width, SEllipsis::End);
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_EQ(shown.str().back(), L'\u2026');
    EXPECT_EQ(name.str().compare(0, shown.GetLength() - 1, shown.str(), 0, shown.GetLength() - 1), 0);
    EXPECT_EQ(pango.MeasureLine(shown, px).cx, pango.MeasureFitLine(name, px, width, SEllipsis::End).cx);
    // A path keeps its file name when the name fits with "…" before it.
    const int tail = pango.MeasureLine(L"/" + name.str(), px).cx;
    const CSize fit = pango.MeasureFitLine(path, px, tail + 3 * px, SEllipsis::Path);
    EXPECT_GT(fit.cx, tail);
    EXPECT_LE(fit.cx, tail + 3 * px);
    const std::wstring kept = pango.FitLine(path, px, tail + 3 * px, SEllipsis::Path).str();
    EXPECT_EQ(kept.substr(kept.size() - name.GetLength() - 2), L"\u2026/" + name.str());
    EXPECT_EQ(kept.compare(0, 3, L"/ho"), 0) << win32::EncodeUtf8(kept);
}

TEST(SPangoTextMeasurerTest, CachedLinesStayBoundedAndGoWhenTheFontsChange) {
    SPangoTextMeasurer pango;
    const CSize first = pango.MeasureLine(L"文件 0.pdf", 12);
    EXPECT_EQ(pango.GetCachedLineCount(), 1u);
    EXPECT_EQ(pango.MeasureLine(L"文件 0.pdf", 12), first);  // from the cache
    EXPECT_EQ(pango.GetCachedLineCount(), 1u);
    for (size_t i = 1; i < SPangoTextMeasurer::kMaxCachedLines + 50; ++i) {
        pango.MeasureLine(SStringW(L"文件 " + std::to_wstring(i) + L".pdf"), 12);
    }
    EXPECT_EQ(pango.GetCachedLineCount(), SPangoTextMeasurer::kMaxCachedLines);
    EXPECT_EQ(pango.MeasureLine(L"文件 0.pdf", 12), first);  // evicted, laid out again alike

    pango.DropCaches();
    EXPECT_EQ(pango.GetCachedLineCount(), 0u);
    EXPECT_EQ(pango.MeasureLine(L"文件 0.pdf", 12), first);

    // A new font map (its serial moving on when fontconfig reloads is caught the same way):
    // the next measuring starts afresh.
    pango.MeasureLine(L"文件 1.pdf", 12);
    ASSERT_EQ(pango.GetCachedLineCount(), 2u);
    pango_cairo_font_map_set_default(nullptr);
    EXPECT_EQ(pango.MeasureLine(L"文件 0.pdf", 12), first);
    EXPECT_EQ(pango.GetCachedLineCount(), 1u);

    // Wrapped paragraphs are kept too, as many as allowed.
    const std::vector<SStringW> wrapped = pango.WrapParagraph(L"批量转换文件时请保持网络连接畅通", 12, 60);
    EXPECT_GE(wrapped.size(), 2u);
    EXPECT_EQ(pango.GetCachedWrapCount(), 1u);
    EXPECT_EQ(pango.WrapParagraph(L"批量转换文件时请保持网络连接畅通", 12, 60), wrapped);
    for (size_t i = 0; i < SPangoTextMeasurer::kMaxCachedWraps + 10; ++i) {
        pango.WrapParagraph(SStringW(L"第 " + std::to_wstring(i) + L" 段文字需要换行显示"), 12, 40);
    }
    EXPECT_EQ(pango.GetCachedWrapCount(), SPangoTextMeasurer::kMaxCachedWraps);
    EXPECT_EQ(pango.WrapParagraph(L"批量转换文件时请保持网络连接畅通", 12, 60), wrapped);
    pango.DropCaches();
    EXPECT_EQ(pango.GetCachedWrapCount(), 0u);
    pango.MeasureLine(L"文件 0.pdf", 12);

    // Another thread measures alike without touching the owner's cache.
    CSize other;
    std::thread([&] { other = pango.MeasureLine(L"文件 0.pdf", 12); }).join();
    EXPECT_EQ(other, first);
    EXPECT_EQ(pango.GetCachedLineCount(), 1u);
    std::vector<SStringW> otherWrap;
    std::thread([&] { otherWrap = pango.WrapParagraph(L"批量转换文件时请保持网络连接畅通", 12, 60); }).join();
    EXPECT_EQ(otherWrap, wrapped);
    EXPECT_EQ(pango.GetCachedWrapCount(), 0u);
}

TEST(SPangoTextMeasurerTest, BoundariesOfALineAreTheWidthsOfWhatComesBefore) {
    SPangoTextMeasurer pango;
    for (const std::wstring text : {L"abc def", L"文件 a1.pdf", L"Wj\u786E\u5B9A x"}) {
        SCOPED_TRACE(win32::EncodeUtf8(text));
        const std::vector<int> xs = pango.MeasureOffsets(SStringW(text), 13);
        ASSERT_EQ(xs.size(), text.size() + 1);
        EXPECT_EQ(xs.front(), 0);
        for (size_t k = 1; k <= text.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_GT(xs[k], xs[k - 1]);
            // Kerning across the cut may move a boundary by a pixel.
            EXPECT_NEAR(xs[k], pango.MeasureLine(SStringW(text.substr(0, k)), 13).cx, 1);
        }
    }
    EXPECT_EQ(pango.MeasureOffsets(SStringW(), 13), std::vector<int>{0});
}

TEST(SPangoTextMeasurerTest, CachedLinesStayBoundedInCharacters) {
    // Each edit of a long text is a new line to lay out: the cache must not keep them all.
    // (Words of eight characters: Pango wraps one long word in time growing with its square.)
    SPangoTextMeasurer pango;
    std::wstring text;
    for (int i = 0; i < 7500; ++i) text += L"1234567 ";
    for (int i = 0; i < 10; ++i) {
        text[static_cast<size_t>(i)] = L'x';
        pango.MeasureLine(SStringW(text), 12);
        pango.WrapParagraph(SStringW(text), 12, 400);
    }
    EXPECT_LE(pango.GetCachedLineChars(), SPangoTextMeasurer::kMaxCachedChars);
    EXPECT_LE(pango.GetCachedWrapChars(), SPangoTextMeasurer::kMaxCachedChars);
    // The newest stays whatever it costs.
    const std::wstring huge(SPangoTextMeasurer::kMaxCachedChars + 1, L'8');
    pango.MeasureLine(SStringW(huge), 12);
    EXPECT_EQ(pango.GetCachedLineCount(), 1u);
    EXPECT_EQ(pango.GetCachedLineChars(), huge.size());
}

TEST(SPangoTextMeasurerTest, ANewScaleDropsTheCachedLines) {
    KitTestApp kit;
    auto pango = std::make_shared<SPangoTextMeasurer>();
    kit.app().SetTextMeasurer(pango);
    kit.WriteRes("layout", "one.xml",
                 "<SOUI name='one' width='200' height='60'><root><text pos='5,5'>批量转换</text></root></SOUI>");
    SHostWnd host(L"LAYOUT:one");
    ASSERT_NE(host.Create(), nullptr);
    host.RenderBackBuffer();
    EXPECT_GT(pango->GetCachedLineCount(), 0u);
    host.GetRoot()->SSendMessage(UM_SETSCALE, 150);
    EXPECT_EQ(pango->GetCachedLineCount(), 0u);
    host.RenderBackBuffer();
    EXPECT_GT(pango->GetCachedLineCount(), 0u);
    // Another window put at the same scale (a new row panel, a menu) keeps them.
    SHostWnd other(L"LAYOUT:one");
    ASSERT_NE(other.Create(), nullptr);
    const size_t cached = pango->GetCachedLineCount();
    other.GetRoot()->SSendMessage(UM_SETSCALE, 150);
    EXPECT_EQ(pango->GetCachedLineCount(), cached);
    other.GetRoot()->SSendMessage(UM_SETSCALE, 100);
    EXPECT_EQ(pango->GetCachedLineCount(), 0u);
}
