/*
 * Exercises the free functions for text: UTF-8 detection, trimming, random strings, formatting,
 * and conversion between wide, UTF-8, ANSI and OEM strings. The detection and trimming tests are
 * tables of input and expected output, and the others call the functions directly. No state passes
 * from one test to another.
 */
#include "TextConvert.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TextConvertTest, IsUtf8FollowsTheLeadByteTable) {
    // The lead byte alone settles how many continuation bytes must follow: C3 takes one, E4 two,
    // FE four and FC five. Empty and pure ASCII text answer false, so false does not mean that the
    // bytes are invalid UTF-8. Some literals are split before a letter because a hex escape
    // swallows every hex digit after it.
    const struct {
        std::string in;
        bool want;
    } kCases[] = {
        {"", false},
        {"abc", false},  // ASCII only
        {"\xC3\xA9", true},
        {"\xC3", false},  // incomplete
        {"\x80", false},  // continuation where a lead is expected
        {"\xFE\x80\x80\x80\x80", true},
        {"\xFC\x80\x80\x80\x80\x80", true},
        {"a\xE4\xB8\xAD" "b", true},
        {"\xE4\xB8" "a", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(IsUtf8(c.in), c.want);
    }
}

TEST(TextConvertTest, TrimWhitespaceRunsOnePassPerCharacter) {
    // Each pass strips one character from both ends and is not repeated. In the first row the
    // space pass leaves "\r\nx \n", the CR pass "\nx \n" and the LF pass "x ", whose last space
    // then stays.
    const struct {
        std::wstring in, want;
    } kCases[] = {
        {L" \r\nx \n", L"x "},    // the space before the last LF is uncovered by the LF pass only
        {L"\t y", L" y"},         // tab first, then the space survives
        {L"\n \n", L" "},
        {L"", L""},
        {L"  ", L""},
        {L"plain", L"plain"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(TrimWhitespace(c.in), c.want);
    }
    EXPECT_EQ(TrimChars(L"xxaxx", L"x"), L"a");
    EXPECT_EQ(TrimChars(L"xxx", L"x"), L"");
    EXPECT_EQ(TrimChars(L"abc", L""), L"abc");
}

TEST(TextConvertTest, RandomAlnumStringUsesOnlyLettersAndDigits) {
    EXPECT_EQ(RandomAlnumString(0), L"");
    const std::wstring s = RandomAlnumString(16);
    ASSERT_EQ(s.size(), 16u);
    for (wchar_t c : s) EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'));
    // Two draws of 16 characters out of 62 are equal by chance so rarely that a match means the
    // generator repeats itself.
    EXPECT_NE(RandomAlnumString(16), RandomAlnumString(16));
}

TEST(TextConvertTest, ConvertersStopAtTheFirstNul) {
    // The length is passed because a constructor given the literal alone would itself stop at the
    // NUL.
    const std::wstring wide(L"ab\0cd", 5);
    const std::string narrow("ab\0cd", 5);
    EXPECT_EQ(WideToUtf8(wide), "ab");
    EXPECT_EQ(ToUtf8(wide), "ab");
    EXPECT_EQ(WideToOem(wide), "ab");
    EXPECT_EQ(FromUtf8(narrow), L"ab");
    EXPECT_EQ(Utf8ToWideText(narrow), L"ab");
    EXPECT_EQ(AnsiToUtf8(narrow), "ab");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(TextConvertTest, RoundTripsAndFamilies) {
    // The last character lies outside the basic plane and takes four bytes in UTF-8, so the round
    // trip covers more than the Chinese text.
    const std::wstring text = L"压缩 report %d $x \U0001F600";
    std::string utf8;
    ASSERT_TRUE(WideToUtf8Into(text, utf8));
    std::wstring back = L"unchanged";
    ASSERT_TRUE(Utf8ToWideInto(utf8, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(Utf8ToOem(utf8), utf8);  // the OEM code page is UTF-8 here
    EXPECT_EQ(Utf8ToSStringW(SStringA(utf8.c_str())), SStringW(text));
    EXPECT_EQ(StdUtf8ToSStringW(utf8), SStringW(text));
    EXPECT_EQ(SStringWToUtf8(SStringW(text)).str(), utf8);
    EXPECT_EQ(SStringWToOem(SStringW(text)).str(), utf8);
    EXPECT_EQ(FromUtf8("a\xFF"), L"a\uFFFD");  // invalid bytes become replacement characters
    EXPECT_EQ(ExceptionToWide(std::runtime_error("bad \xE4\xB8\xAD")), L"bad 中");
}

TEST(TextConvertTest, FormatHelpers) {
    EXPECT_EQ(FormatWide(L"fetch boost::bad_expression %s", std::wstring(L"(a")), L"fetch boost::bad_expression (a");
    // An argument that does not fit its format gives an empty string instead of an exception.
    EXPECT_EQ(FormatWide(L"%d", L"not a number"), L"");
    const std::wstring stamp = FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d");
    // The digit groups and separators add up to 8 + 1 + 8 + 1 + 3 = 21, which puts the space at 8,
    // the first dash at 11 and the dot at 17.
    ASSERT_EQ(stamp.size(), 21u);
    EXPECT_EQ(stamp[8], L' ');
    EXPECT_EQ(stamp[11], L'-');
    EXPECT_EQ(stamp[17], L'.');
    // A result of 300 characters comes back empty, not cut short.
    EXPECT_EQ(FormatLocalTime(std::wstring(300, L'x')), L"");
}
