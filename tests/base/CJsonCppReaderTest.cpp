/*
 * Covers parsing JSON text into a jsoncpp value and reading string members from it as wide text.
 * Parse reports failure through its result and an error text, and ReadWide through its result
 * alone. In both cases the caller's output value keeps what it held before. One reader object
 * serves several parses, even after its inner reader has been released.
 */
#include "CJsonCppReader.h"

#include <gtest/gtest.h>

TEST(CJsonCppReaderTest, ParsesAndReadsWideMembers) {
    CJsonCppReader reader;
    Json::Value root;
    // Filled beforehand to show that a successful parse clears old error text.
    std::string errors = "stale";
    // The three escaped bytes are the UTF-8 form of 中, which ReadWide must decode.
    ASSERT_TRUE(reader.Parse("{\"name\":\"\xE4\xB8\xAD\",\"n\":3,\"list\":[1]}", root, errors));
    EXPECT_TRUE(errors.empty());
    std::wstring text;
    EXPECT_TRUE(CJsonCppReader::ReadWide(root, "name", text));
    EXPECT_EQ(text, L"中");
    EXPECT_EQ(root["n"].asInt(), 3);
}

TEST(CJsonCppReaderTest, MalformedInputFailsWithTextAndLeavesRootAlone) {
    const std::string deep(5000, '[');  // past jsoncpp's nesting limit, where it throws
    const struct {
        const char* name;
        std::string text;
    } kCases[] = {
        {"empty", ""},
        {"open object", "{"},
        {"missing value", "{\"a\":}"},
        {"open array", "[1,2"},
        {"bare word", "nul"},
        {"single quotes", "{'a':1}"},
        {"too deep", deep},
    };
    CJsonCppReader reader;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts with a recognisable value, so a half-finished parse that wrote into root would
        // show.
        Json::Value root("kept");
        std::string errors;
        EXPECT_FALSE(reader.Parse(c.text, root, errors));
        EXPECT_FALSE(errors.empty());
        EXPECT_EQ(root.asString(), "kept");
    }
}

TEST(CJsonCppReaderTest, ReadWideRefusesWrongShapesWithoutThrowing) {
    CJsonCppReader reader;
    Json::Value root;
    std::string errors;
    ASSERT_TRUE(reader.Parse("{\"n\":1,\"o\":{},\"s\":\"ok\"}", root, errors));
    // The first three cases fail on the member, the last three because the value is not an object
    // at all. jsoncpp's own lookup by name raises an error on an array or a string, so the type
    // has to be checked first.
    const struct {
        const char* name;
        Json::Value object;
        const char* key;
    } kCases[] = {
        {"number member", root, "n"},
        {"object member", root, "o"},
        {"missing member", root, "none"},
        {"array", Json::Value(Json::arrayValue), "n"},
        {"string", Json::Value("text"), "n"},
        {"null", Json::Value(), "n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::wstring out = L"untouched";
        EXPECT_FALSE(CJsonCppReader::ReadWide(c.object, c.key, out));
        EXPECT_EQ(out, L"untouched");
    }
    EXPECT_EQ(CJsonCppReader::FindMember(Json::Value(7), "n"), nullptr);
}

TEST(CJsonCppReaderTest, ReleasedReaderIsMadeAgain) {
    CJsonCppReader reader;
    // Parse must create the inner reader again by itself; no other call is needed in between.
    EXPECT_TRUE(reader.ReleaseReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader.Parse("[true]", root, errors));
    EXPECT_TRUE(root[0].asBool());
}
