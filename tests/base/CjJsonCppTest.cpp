/*
 * Pins the exact UTF-8 text that CjJsonCpp builds from its maps of strings, string arrays, child
 * objects and object arrays. Tests fill the maps directly and compare ToJson byte for byte, so key
 * order, spacing and escaping all count as behaviour. The later tests cover one key present in
 * several maps, the virtual call behind ToJsonW and the independence of copies.
 */
#include "CjJsonCpp.h"

#include <gtest/gtest.h>

namespace {

CjJsonCpp WithStrings(std::initializer_list<std::pair<const std::wstring, std::wstring>> values) {
    CjJsonCpp json;
    json.stringValues = values;
    return json;
}

// An event record in the shape the online services derive: the override is what ToJsonW uses.
class TaggedJson : public CjJsonCpp {
public:
    // Serialising changes the record itself: the tag stays in stringValues after the call.
    std::string ToJson() override {
        stringValues[L"tag"] = L"on";
        return CjJsonCpp::ToJson();
    }
};

}  // namespace

TEST(CjJsonCppTest, OneStringIsCompact) {
    const std::string text = WithStrings({{L"type", L"click"}}).ToJson();
    EXPECT_EQ(text, "{\"type\":\"click\"}");
    // Two braces, 6 for the quoted key, a colon and 7 for the quoted value make 16, leaving no
    // room for spaces or a final newline.
    EXPECT_EQ(text.size(), 16u);
}

TEST(CjJsonCppTest, SerialisationTable) {
    CjJsonCpp sorted = WithStrings({{L"b", L"2"}, {L"a", L"1"}});
    CjJsonCpp arrays;
    arrays.stringArrays[L"list"] = {L"x", L"y"};
    // An empty array drops its key from the output, unlike the empty child object below, which is
    // written as null.
    arrays.stringArrays[L"none"] = {};
    CjJsonCpp chinese = WithStrings({{L"名", L"中文"}});
    CjJsonCpp nested = WithStrings({{L"z", L"last"}, {L"a", L"first"}});
    nested.childObjects[L"m"] = WithStrings({{L"k", L"v"}});
    nested.childObjects[L"empty"] = CjJsonCpp();
    CjJsonCpp objects;
    objects.objectArrays[L"items"] = {WithStrings({{L"n", L"1"}}), WithStrings({{L"n", L"2"}})};
    objects.objectArrays[L"skip"] = {};
    CjJsonCpp escaped = WithStrings({{L"q", L"a\"b\\c\n"}});

    struct {
        const char* name;
        CjJsonCpp json;
        std::string want;
    } kCases[] = {
        {"empty builder", CjJsonCpp(), "null"},
        {"keys sorted", sorted, "{\"a\":\"1\",\"b\":\"2\"}"},
        {"string arrays", arrays, "{\"list\":[\"x\",\"y\"]}"},
        {"raw UTF-8", chinese, "{\"\xE5\x90\x8D\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"},
        {"child objects sorted in", nested, "{\"a\":\"first\",\"empty\":null,\"m\":{\"k\":\"v\"},\"z\":\"last\"}"},
        {"object arrays", objects, "{\"items\":[{\"n\":\"1\"},{\"n\":\"2\"}]}"},
        {"escapes", escaped, "{\"q\":\"a\\\"b\\\\c\\n\"}"},
    };
    // ToJson is not const, so the loop needs mutable references.
    for (auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.json.ToJson(), c.want);
    }
}

TEST(CjJsonCppTest, LaterKindReplacesSameKeyWithoutThrowing) {
    CjJsonCpp json = WithStrings({{L"k", L"text"}});
    // The string under the same key stays in its map; on output the array wins over it, and the
    // child object then wins over both.
    json.stringArrays[L"k"] = {L"x"};
    EXPECT_EQ(json.ToJson(), "{\"k\":[\"x\"]}");
    json.childObjects[L"k"] = WithStrings({{L"c", L"1"}});
    EXPECT_EQ(json.ToJson(), "{\"k\":{\"c\":\"1\"}}");
}

TEST(CjJsonCppTest, WideTextUsesTheVirtualSerialisation) {
    TaggedJson json;
    json.stringValues[L"名"] = L"值";
    // The tag can appear only through the override. It comes first because 't' (U+0074) sorts
    // before 名 (U+540D).
    EXPECT_EQ(json.ToJsonW(), L"{\"tag\":\"on\",\"名\":\"值\"}");
}

TEST(CjJsonCppTest, CopiesAreDeep) {
    CjJsonCpp original = WithStrings({{L"a", L"1"}});
    original.childObjects[L"c"] = WithStrings({{L"x", L"y"}});
    CjJsonCpp copy = original;
    copy.childObjects[L"c"].stringValues[L"x"] = L"changed";
    copy.stringValues[L"a"] = L"2";
    EXPECT_EQ(original.ToJson(), "{\"a\":\"1\",\"c\":{\"x\":\"y\"}}");

    // Assigning through a reference to the same object must leave its strings and nested child
    // intact.
    CjJsonCpp& self = original;
    original = self;
    EXPECT_EQ(original.ToJson(), "{\"a\":\"1\",\"c\":{\"x\":\"y\"}}");
}
