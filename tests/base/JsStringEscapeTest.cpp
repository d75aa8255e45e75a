/*
 * Feeds EscapeJsString tables of wide strings and checks that quotes, backslashes, control
 * characters, angle brackets and U+2028/U+2029 come out as escapes, while Chinese text and emoji
 * pass through unchanged.
 */
#include "JsStringEscape.h"

#include <gtest/gtest.h>

namespace {

TEST(JsStringEscapeTest, TextThatCouldEndTheLiteralOrTheScriptIsEscaped) {
    const struct {
        const wchar_t* in;
        const wchar_t* want;
    } kCases[] = {
        {L"", L""},
        {L"plain 文本", L"plain 文本"},
        {L"it's", L"it\\'s"},
        {L"say \"hi\"", L"say \\\"hi\\\""},
        {L"C:\\temp\\", L"C:\\\\temp\\\\"},
        {L"\\'", L"\\\\\\'"},  // an escaped quote stays a backslash and a quote
        {L"a\nb\r\nc\td", L"a\\nb\\r\\nc\\td"},
        {L"</script><script>alert(1)</script>", L"\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
        {L"x\x2028y\x2029z", L"x\\u2028y\\u2029z"},  // line breaks to a script, not to JSON
        {L"\x01\x1F\x7F", L"\\x01\\x1F\\x7F"},
        {L"😀", L"😀"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.in)));
        EXPECT_EQ(EscapeJsString(c.in), c.want);
    }
}

TEST(JsStringEscapeTest, NulInsideTheTextIsKept) {
    // The explicit length 3 keeps the NUL; built from the pointer alone, the string would end
    // after "a".
    EXPECT_EQ(EscapeJsString(std::wstring(L"a\0b", 3)), L"a\\x00b");
}

}  // namespace
