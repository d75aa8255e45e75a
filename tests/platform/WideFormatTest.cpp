/*
 * Fixes the rules of the wide printf-style formatter and of the string classes built around it.
 * Formatting checks each argument against its conversion: TryFormatW returns no value on a
 * mismatch, FormatW turns that into empty text, and SString's Format returns false. The first
 * table lists accepted conversions with their exact output, the next test lists refusals, and the
 * last covers searching, slicing and comparing strings.
 */
#include "WideFormat.h"

#include <gtest/gtest.h>

#include "SString.h"

using win32::FormatW;
using win32::TryFormatW;

TEST(WideFormatTest, WindowsStyleConversions) {
    // Contains a percent sequence on purpose, to show that an argument is copied as text.
    const std::wstring wide = L"报告 a%d";
    const std::string narrow = "na\xC3\xAFve";
    // Every result is computed while the table is built, before the loop sets a trace. In Windows
    // style %s takes wide text and %S narrow text, here UTF-8. A star takes its width from the
    // arguments, so 4, 7 prints 7 in four columns. The value 12.25 lies exactly halfway and rounds
    // to the even digit, 12.2.
    const struct {
        std::wstring got;
        const wchar_t* want;
    } kCases[] = {
        {FormatW(L"%s(%d).%s", L"/out/report", 3, L"pdf"), L"/out/report(3).pdf"},
        {FormatW(L"%s", wide), L"报告 a%d"},  // arguments are never re-read as formats
        {FormatW(L"%S|%hs", narrow, "x"), L"na\u00efve|x"},
        {FormatW(L"%ls|%ws", L"a", L"b"), L"a|b"},
        {FormatW(L"%.2d:%.2d:%.2d", 1, 2, 5), L"01:02:05"},
        {FormatW(L"%.4d%.2d%.2d", 2026, 12, 4), L"20261204"},
        {FormatW(L"%lld.%d %s", 5LL, 5, L"GB"), L"5.5 GB"},
        {FormatW(L"%I64d", int64_t{1} << 40), L"1099511627776"},
        {FormatW(L"%d", int64_t{1} << 32), L"0"},  // %d reads 32 bits
        {FormatW(L"%ld", -1L), L"-1"},
        {FormatW(L"%u", -1), L"4294967295"},
        {FormatW(L"%x|%X|%08x", 255, 255, 255), L"ff|FF|000000ff"},
        {FormatW(L"%-5s|%5s|%.2s", L"ab", L"ab", L"abc"), L"ab   |   ab|ab"},
        {FormatW(L"%*d|%-*d|", 4, 7, 3, 7), L"   7|7  |"},
        {FormatW(L"%c%C", L'中', 'x'), L"中x"},
        {FormatW(L"%.1f%%", 12.25), L"12.2%"},
        {FormatW(L"%2$s-%1$s", L"a", L"b"), L"b-a"},
        {FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {FormatW(L"%s", SStringW(L"kit")), L"kit"},
        {FormatW(L"Type:%d,%s", 2, L"text"), L"Type:2,text"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(WideFormatTest, MismatchesFailInsteadOfReadingGarbage) {
    EXPECT_FALSE(TryFormatW(L"%s", 5).has_value());
    EXPECT_FALSE(TryFormatW(L"%d", L"x").has_value());
    // Two conversions with one argument fail as a whole; the part that could be formatted is not
    // returned.
    EXPECT_FALSE(TryFormatW(L"%d %d", 1).has_value());
    EXPECT_FALSE(TryFormatW(L"%n", 1).has_value());
    // Numbered and unnumbered conversions may not be mixed, even when there are enough arguments
    // for both.
    EXPECT_FALSE(TryFormatW(L"%1$s %s", L"a", L"b").has_value());
    EXPECT_FALSE(TryFormatW(L"abc%").has_value());
    EXPECT_EQ(FormatW(L"%f", 1), L"");  // the value form gives empty text
    EXPECT_EQ(FormatW(L"no args"), L"no args");
}

TEST(SStringTest, FormatAndKitOperations) {
    SStringW s;
    EXPECT_TRUE(s.Format(L"%s(%d)", L"a", 1));
    EXPECT_EQ(s, L"a(1)");
    // A failed Format empties the string, so the earlier a(1) does not remain.
    EXPECT_FALSE(s.Format(L"%s", 1));
    EXPECT_TRUE(s.IsEmpty());

    SStringA a;
    EXPECT_TRUE(a.Format("%s=%d", "k", 5));
    EXPECT_EQ(a, "k=5");

    SStringW p(L"/a/b.c/d.txt");
    // Positions count from zero: the last slash of /a/b.c/d.txt is at 6, so Mid(7) starts at the
    // file name.
    EXPECT_EQ(p.ReverseFind(L'/'), 6);
    EXPECT_EQ(p.Mid(7), L"d.txt");
    EXPECT_EQ(p.Left(2), L"/a");
    EXPECT_EQ(p.Right(3), L"txt");
    EXPECT_EQ(p.Find(L"zz"), -1);
    // A start beyond the 12 characters gives empty text and is not an error.
    EXPECT_EQ(p.Mid(100), L"");
    EXPECT_EQ(SStringW(L"ABC").CompareNoCase(L"abc"), 0);

    // Ordering compares text, also inside pairs, never buffer addresses.
    const std::pair<SStringW, SStringW> first{L"ctx", L"text"}, second{SStringW(L"ctx"), SStringW(L"text")};
    EXPECT_TRUE((first <=> second) == 0);
    // The first members decide: a comes before b, although z comes after a in the second.
    EXPECT_TRUE((std::pair<SStringW, SStringW>{L"a", L"z"} < std::pair<SStringW, SStringW>{L"b", L"a"}));
}
