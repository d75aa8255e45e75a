/*
 * Checks how the arguments of a script call reach native code: a state holds the typed arguments,
 * JsArg turns an index into a value, and the conversions read that value as a number or a text. It
 * also covers what absent arguments and a null state give.
 */
#include "CJsExecState.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

jsExecStateRecord StateWith(std::vector<CJsArg> args) {
    jsExecStateRecord es;
    // A made-up address that the tests only compare.
    es.view = reinterpret_cast<wkeWebView>(0x1234);
    es.args = std::move(args);
    return es;
}

TEST(CJsExecStateTest, ArgumentsConvertAsAPageWouldPassThem) {
    // Fractions are cut towards zero, so -2.5 gives -2. Text yields its leading digits, and 0 if
    // there are none. Whole numbers print without a decimal part.
    const struct {
        CJsArg arg;
        int wantInt;
        const wchar_t* wantText;
    } kCases[] = {
        {CJsArg{3.9}, 3, L"3.9"},
        {CJsArg{-2.5}, -2, L"-2.5"},
        {CJsArg{11.0}, 11, L"11"},
        {CJsArg{1e12}, INT_MAX, L"1000000000000"},  // clamped, not wrapped
        {CJsArg{-1e12}, INT_MIN, L"-1000000000000"},
        {CJsArg{true}, 1, L"true"},
        {CJsArg{false}, 0, L"false"},
        {CJsArg{std::wstring(L"42abc")}, 42, L"42abc"},
        {CJsArg{std::wstring(L"abc")}, 0, L"abc"},
        {CJsArg{std::wstring(L"登录")}, 0, L"登录"},
        {CJsArg{std::monostate{}}, 0, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.wantText));
        jsExecStateRecord es = StateWith({c.arg});
        const jsValue v = wke::JsArg(&es, 0);
        EXPECT_EQ(wke::JsToInt(&es, v), c.wantInt);
        EXPECT_STREQ(wke::JsToStringW(&es, v), c.wantText);
    }
}

TEST(CJsExecStateTest, MissingArgumentsAreUndefined) {
    jsExecStateRecord es = StateWith({CJsArg{5.0}});
    // One argument exists, at index 0, so these lie below, just past and far past it.
    for (int index : {-1, 1, 7}) {
        SCOPED_TRACE(index);
        const jsValue v = wke::JsArg(&es, index);
        EXPECT_EQ(v, wke::JsUndefined());
        EXPECT_EQ(wke::JsToInt(&es, v), 0);
        EXPECT_STREQ(wke::JsToStringW(&es, v), L"");
    }
    EXPECT_EQ(wke::JsToInt(nullptr, 1), 0);
    EXPECT_STREQ(wke::JsToStringW(nullptr, 1), L"");
}

TEST(CJsExecStateTest, TextsStayValidWhileTheCallLasts) {
    jsExecStateRecord es = StateWith({CJsArg{std::wstring(L"a")}, CJsArg{std::wstring(L"first")}});
    // The pointer belongs to the state, so it must not be used after es is gone.
    const wchar_t* first = wke::JsToStringW(&es, wke::JsArg(&es, 1));
    // Many more texts: the first one must not move (short texts live inside their string).
    for (int i = 0; i < 200; ++i) wke::JsToStringW(&es, wke::JsArg(&es, 0));
    EXPECT_STREQ(first, L"first");
}

TEST(CJsExecStateTest, WebViewIsTheCallersView) {
    jsExecStateRecord es = StateWith({});
    EXPECT_EQ(wke::JsGetWebView(&es), reinterpret_cast<wkeWebView>(0x1234));
    EXPECT_EQ(wke::JsGetWebView(nullptr), nullptr);
}

}  // namespace
