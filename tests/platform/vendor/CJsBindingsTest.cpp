/*
 * Checks the table that binds script names to native functions: which names it takes, how a call
 * reaches its function, and what page script it produces. Two callbacks with different effects
 * write into a Record passed as their parameter, so a test can tell which one ran and for whom.
 */
#include "CJsBindings.h"

#include <gtest/gtest.h>

namespace {

struct Record {
    int calls = 0;
    int lastArg = -1;
};

// Gets its Record back through the untyped parameter, so a binding has to pass exactly a Record
// pointer.
jsValue First(jsExecState es, void* param) {
    auto* record = static_cast<Record*>(param);
    ++record->calls;
    record->lastArg = wke::JsToInt(es, wke::JsArg(es, 0));
    return wke::JsUndefined();
}

jsValue Second(jsExecState, void* param) {
    // Adds 100 where First adds 1, so the total alone names the function that ran.
    static_cast<Record*>(param)->calls += 100;
    return wke::JsUndefined();
}

TEST(CJsBindingsTest, OnlyScriptIdentifiersAreBound) {
    const struct {
        const char* name;
        bool bound;
    } kCases[] = {
        {"jsCopyTextData", true}, {"fb_close", true}, {"$x1", true}, {"_", true},
        {"", false}, {"1abc", false}, {"a-b", false}, {"a b", false},
        {"x\"];alert(1);//", false},  // would break out of the page script
        {"名字", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CJsBindings bindings;
        Record record;
        EXPECT_EQ(bindings.Bind(c.name, First, &record), c.bound);
        // A refused name must leave no entry behind.
        EXPECT_EQ(bindings.Empty(), !c.bound);
    }
}

TEST(CJsBindingsTest, CallReachesTheBoundFunctionWithItsParam) {
    CJsBindings bindings;
    Record record;
    ASSERT_TRUE(bindings.Bind("adClick", First, &record));
    jsExecStateRecord es;
    es.args = {CJsArg{7.0}};
    EXPECT_TRUE(bindings.Call("adClick", &es));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.lastArg, 7);
    EXPECT_FALSE(bindings.Call("adclick", &es));  // names count case
    // A valid name is not enough: a null function is refused too.
    EXPECT_FALSE(bindings.Bind("other", nullptr, &record));
    EXPECT_EQ(record.calls, 1);
}

TEST(CJsBindingsTest, BindingAgainReplacesTheFunction) {
    CJsBindings bindings;
    Record a, b;
    ASSERT_TRUE(bindings.Bind("fb_OpenUrl", First, &a));
    ASSERT_TRUE(bindings.Bind("fb_OpenUrl", Second, &b));
    jsExecStateRecord es;
    EXPECT_TRUE(bindings.Call("fb_OpenUrl", &es));
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 100);
    // Rebinding replaces the entry, so the name is listed once.
    EXPECT_EQ(bindings.Names(), std::vector<std::string>{"fb_OpenUrl"});
}

TEST(CJsBindingsTest, PageScriptDefinesEveryName) {
    CJsBindings bindings;
    Record record;
    ASSERT_TRUE(bindings.Bind("jsLoginDlgNotify", First, &record));
    ASSERT_TRUE(bindings.Bind("fb_close", First, &record));
    const std::string script = bindings.PageScript("channel", "tok-123");
    EXPECT_NE(script.find("\"jsLoginDlgNotify\""), std::string::npos);
    EXPECT_NE(script.find("\"fb_close\""), std::string::npos);
    EXPECT_NE(script.find("messageHandlers.channel"), std::string::npos);
    // The token must appear as a quoted script string.
    EXPECT_NE(script.find("var k=\"tok-123\";"), std::string::npos);
    EXPECT_NE(script.find("{token:k,"), std::string::npos);
}

}  // namespace
