/*
 * Pins down text conversion at two levels: the UTF-8 and UTF-16LE helpers, and the Windows
 * functions MultiByteToWideChar and WideCharToMultiByte. The helpers never fail on bad input but
 * put U+FFFD in its place, whereas the Windows functions report through their return value,
 * GetLastError and the default-character flag. A wide character holds a whole code point here, so
 * surrogate pairs appear only in the encoded bytes.
 */
#include "Utf.h"

#include <gtest/gtest.h>

#include "CodePage.h"

using namespace win32;

TEST(UtfTest, Utf8InvalidBytesBecomeReplacementCharacters) {
    // The number of U+FFFD depends on how far a sequence was valid. E4 B8 begins a real character,
    // so both bytes give one; C0 can begin none, and A0 may not follow ED, so there each byte
    // gives its own. The split literals keep a following letter such as b out of the hex escape.
    const struct {
        std::string in;
        std::wstring want;
    } kCases[] = {
        {"abc", L"abc"},
        {"\xE4\xB8\xAD", L"中"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                   // cut-off sequence
        {"\xE4\xB8" "x", L"\uFFFDx"},          // one U+FFFD for the maximal invalid part
        {"\xC0\xAF", L"\uFFFD\uFFFD"},         // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DecodeUtf8(c.in), c.want);
    }
    // These bytes are U+FFFD itself, properly encoded, so finding that character in decoded text
    // does not prove the input was invalid.
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(IsValidUtf8("\xFE"));
}

TEST(UtfTest, Utf16LeRoundTripsSurrogatePairs) {
    const std::wstring text = L"a中\U0001F600";
    const std::string bytes = EncodeUtf16Le(text);
    // U+4E2D becomes 2D 4E, and U+1F600 becomes the pair D83D DE00, stored as 3D D8 00 DE. The
    // explicit length of 8 is needed because the bytes contain zeros.
    EXPECT_EQ(bytes, std::string("a\0\x2D\x4E\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(DecodeUtf16Le(bytes), text);
    EXPECT_EQ(DecodeUtf16Le(std::string("\x3D\xD8" "a\0", 4)), L"\uFFFDa");  // lone high surrogate
    EXPECT_EQ(DecodeUtf16Le(std::string("a\0b", 3)), L"a\uFFFD");             // odd byte count
}

TEST(CodePageTest, SizeQueryAndConversionFollowWindowsContract) {
    const char* src = "h\xC3\xA9";
    const int needed = MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0);
    EXPECT_EQ(needed, 3);  // two characters and the terminator
    wchar_t buf[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 3), 3);
    EXPECT_EQ(std::wstring(buf), L"hé");
    wchar_t small[2];
    // A buffer one short gives 0, not the count that would have fitted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, buf, 3), 0);  // an empty length is invalid

    char out[8];
    // The OEM code page acts as UTF-8 here: three bytes and the terminator make 4.
    EXPECT_EQ(WideCharToMultiByte(CP_OEMCP, 0, L"中", -1, out, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "\xE4\xB8\xAD");
}

TEST(CodePageTest, NamedLegacyCodePageGoesThroughIconv) {
    char out[8] = {};
    // Starts as TRUE, so the check below passes only if the call clears it.
    BOOL usedDefault = TRUE;
    // A source length of 1 leaves out the terminator, so the result counts just the two character
    // bytes.
    EXPECT_EQ(WideCharToMultiByte(936, 0, L"中", 1, out, 8, nullptr, &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "\xD6\xD0");
    EXPECT_FALSE(usedDefault);
    wchar_t back[4] = {};
    EXPECT_EQ(MultiByteToWideChar(936, 0, "\xD6\xD0", 2, back, 4), 1);
    EXPECT_EQ(back[0], L'中');
    // Code page 1252 has no such character, so a question mark is written and the flag is raised.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"中", 1, out, 8, nullptr, &usedDefault), 1);
    EXPECT_EQ(out[0], '?');
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(MultiByteToWideChar(99999, 0, "a", 1, back, 4), 0);
}
