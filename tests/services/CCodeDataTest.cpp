/*
 * Pins down the exact JSON text of a statistics event. Each test fills a CCodeData through its
 * chained setters and the public ext_data map, then compares the whole output, so a change in key
 * order, spacing or escaping shows up at once.
 */
#include "CCodeData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CCodeDataTest, WritesCompactJsonWithMembersAndParametersInKeyOrder) {
    CCodeData event;
    event.SetWindow(L"MainWnd").SetType(L"click").SetButton(L"<开始转换>按钮");
    // The keys are added out of order. They come out by character code, with 'Z' (0x5A) before 'c'
    // (0x63) and 'r' (0x72).
    event.ext_data.stringValues[L"result"] = L"1";
    event.ext_data.stringValues[L"cause"] = L"";
    event.ext_data.stringValues[L"Zeta"] = L"upper case sorts first";
    EXPECT_EQ(event.ToJson(),
              "{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"Zeta\":\"upper case sorts first\",\"cause\":\"\","
              "\"result\":\"1\"},\"type\":\"click\",\"window\":\"MainWnd\"}");
    EXPECT_EQ(event.ToJsonW(),
              L"{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"Zeta\":\"upper case sorts first\",\"cause\":\"\","
              L"\"result\":\"1\"},\"type\":\"click\",\"window\":\"MainWnd\"}");
}

TEST(CCodeDataTest, ALaterSetterReplacesTheTextAndParametersAreReadAtEachWrite) {
    CCodeData event;
    // A button set to empty text is still written as "", unlike one never set, which is left out.
    event.SetWindow(L"a").SetWindow(L"MainWnd").SetButton(L"").SetType(L"process");
    event.ext_data.stringValues[L"describe"] = L"first";
    ASSERT_EQ(event.ToJson(),
              "{\"button\":\"\",\"ext_data\":{\"describe\":\"first\"},\"type\":\"process\",\"window\":\"MainWnd\"}");
    // Changes the map directly after a first write, so ToJson must not reuse its earlier text.
    event.ext_data.stringValues[L"describe"] = L"second";
    EXPECT_EQ(event.ToJson(),
              "{\"button\":\"\",\"ext_data\":{\"describe\":\"second\"},\"type\":\"process\",\"window\":\"MainWnd\"}");
}

TEST(CCodeDataTest, WithoutParametersExtDataIsAnEmptyObject) {
    CCodeData event;
    event.SetType(L"click");
    EXPECT_EQ(event.ToJson(), "{\"ext_data\":{},\"type\":\"click\"}");
}

TEST(CCodeDataTest, QuotesBackslashesAndControlCharactersInTextsStayInsideTheirStrings) {
    // Error texts carry paths and engine messages: they must never break the object.
    CCodeData event;
    // Unescaped, the quote would end the string and the brace would close the object.
    event.SetButton(L"b\"}").SetWindow(L"w");
    event.ext_data.stringValues[L"cause"] = L"-1 \"C:\\a\"\n\tok";
    EXPECT_EQ(event.ToJson(),
              "{\"button\":\"b\\\"}\",\"ext_data\":{\"cause\":\"-1 \\\"C:\\\\a\\\"\\n\\tok\"},\"window\":\"w\"}");
}

}  // namespace
