/*
 * Converts between wide strings and UTF-8 both ways: valid text must survive, invalid units become
 * U+FFFD and null becomes an empty string.
 */
#include "CWkeText.h"

#include <gtest/gtest.h>

namespace {

TEST(CWkeTextTest, WideAndUtf8RoundTrip) {
    const struct {
        const wchar_t* wide;
        const char* utf8;
    } kCases[] = {
        {L"", ""},
        {L"https://127.0.0.1/a?x=1", "https://127.0.0.1/a?x=1"},
        {L"登录", "\xE7\x99\xBB\xE5\xBD\x95"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},  // outside the BMP: one code point, four bytes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(wke::WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(wke::Utf8ToWide(c.utf8), c.wide);
    }
}

TEST(CWkeTextTest, InvalidInputBecomesReplacementCharacters) {
    // A lone surrogate and a value above U+10FFFF each become one U+FFFD, which is EF BF BD in
    // UTF-8.
    const wchar_t badWide[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'b', 0};
    // The literal is split because a b right after \xBD would be read as one more hex digit.
    EXPECT_EQ(wke::WideToUtf8(badWide), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    EXPECT_EQ(wke::Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(wke::WideToUtf8(nullptr), "");
    EXPECT_EQ(wke::Utf8ToWide(nullptr), L"");
}

}  // namespace
