/*
 * Pins down percent coding for URLs and form bodies with tables of input and expected output.
 * Encoding works byte by byte and escapes what lies outside a small plain set, decoding leaves
 * some escapes as they are, and normalising escapes raw text without undoing escapes already
 * present. Form bodies escape keys and values alike, so the separators between them stay
 * unambiguous.
 */
#include "UrlCoding.h"

#include <gtest/gtest.h>

TEST(UrlCodingTest, EncodeTable) {
    // With keepReserved, URL separators and complete escapes pass through: "%41" stays, but
    // becomes "%2541" without the flag. "%4g" is no hex pair, so its percent sign is escaped
    // either way. New escapes use capital digits, while kept ones retain their case.
    const struct {
        std::string in;
        bool keepReserved;
        std::string want;
    } kCases[] = {
        {"a b+c", false, "a%20b%2Bc"},
        {"x/y?z=1", false, "x%2Fy%3Fz%3D1"},
        {"x/y?z=1&w:", true, "x/y?z=1&w:"},
        {"100%", true, "100%25"},
        {"%41", true, "%41"},
        {"%4g%4G", true, "%254g%254G"},
        {"%e4%B8", true, "%e4%B8"},
        {"%41", false, "%2541"},
        {"AZaz09*-._", false, "AZaz09*-._"},
        {"~!#;,@$'\"()[]", true, "%7E%21%23%3B%2C%40%24%27%22%28%29%5B%5D"},
        {std::string("\x01\x7F\x80\xFF", 4), false, "%01%7F%80%FF"},
        {"\xE4\xB8\xAD", true, "%E4%B8%AD"},
        {"", true, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UrlEncode(c.in, c.keepReserved), c.want);
    }
}

TEST(UrlCodingTest, DecodeTable) {
    // Both '+' and "%2B" end up as a space, so a literal plus does not survive decoding. A percent
    // sign without two hex digits is copied as it stands. The "%00" row needs an explicit length
    // because its result starts with a NUL.
    const struct {
        std::string in;
        std::string want;
    } kCases[] = {
        {"a+b%2Bc%20d%41%2F", "a b c d%41%2F"},  // escapes of URL characters stay escaped
        {"%e4%b8%ad", "\xE4\xB8\xAD"},
        {"%3c%3E%23%25", "<>#%"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz1", "%zz1"},
        {"%2b", " "},
        {"%00x", std::string("\0x", 2)},
        {"plain", "plain"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UrlDecode(c.in), c.want);
    }
}

TEST(UrlCodingTest, NormalizeKeepsStructureAndExistingEscapes) {
    // A '+' still turns into "%20", and '#' is escaped, so no fragment is left. The byte FF
    // becomes the replacement character U+FFFD, which is EF BF BD in UTF-8.
    const struct {
        std::string in;
        std::string want;
    } kCases[] = {
        {"/a b?q=\xE4\xB8\xAD", "/a%20b?q=%E4%B8%AD"},
        {"http://127.0.0.1:8080/p?x=1&y=2", "http://127.0.0.1:8080/p?x=1&y=2"},
        {"/q?v=%2B", "/q?v=%2B"},        // an escaped '+' is not decoded into a space
        {"/q?v=%2541", "/q?v=%2541"},    // nor an escaped '%' decoded a second time
        {"/q?v=%e4%b8%ad", "/q?v=%e4%b8%ad"},
        {"/q?v=a+b", "/q?v=a%20b"},
        {"/p#frag", "/p%23frag"},
        {"/100%", "/100%25"},
        {"/bad\xFF", "/bad%EF%BF%BD"},  // not UTF-8: read as the ANSI code page, which is UTF-8 here
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeUrl(c.in), c.want);
    }
}

TEST(UrlCodingTest, FormBodyEscapesKeysAndValues) {
    // The map sorts its keys, so the body comes out in key order whatever order the fields were
    // given in. No fields give an empty body, while an empty value still writes "k=".
    const struct {
        const char* name;
        std::map<std::string, std::string> fields;
        std::string want;
    } kCases[] = {
        {"key order", {{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
        {"empty", {}, ""},
        {"separators in a value", {{"k", "x&y=z"}}, "k=x%26y%3Dz"},
        {"separators in a key", {{"a=b&c", "1"}}, "a%3Db%26c=1"},
        {"space, plus, percent, line break", {{"e", "a b+c%\n"}}, "e=a%20b%2Bc%25%0A"},
        {"UTF-8", {{"t", "\xE4\xB8\xAD"}}, "t=%E4%B8%AD"},
        {"empty value", {{"k", ""}}, "k="},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildFormBody(c.fields), c.want);
    }
}
