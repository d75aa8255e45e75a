/*
 * Tests the Base64 coder against fixed pairs, a round trip over all byte values, and text it must
 * refuse. One table serves both directions, so encoder and decoder are held to the same pairs.
 */
#include "CBase64Ex.h"

#include <gtest/gtest.h>

namespace {

// Covers no, one and two padding characters; the last pair gives the sextets 62, 63 and 60, which
// reach '+' and '/'.
const struct {
    std::string plain;
    std::string coded;
} kVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
};

}  // namespace

TEST(CBase64ExTest, EncodesKnownVectors) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(CBase64Ex::Encode(v.plain.data(), v.plain.size()), v.coded);
        EXPECT_EQ(CBase64Ex::EncodeW(v.plain.data(), v.plain.size()), std::wstring(v.coded.begin(), v.coded.end()));
    }
    EXPECT_EQ(CBase64Ex().Encode(nullptr, 0), "");
}

TEST(CBase64ExTest, DecodesKnownVectorsAndEveryByte) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.coded);
        // Starts filled, so a decoder that appends, or leaves the output alone for empty text,
        // fails.
        std::string out = "x";
        EXPECT_TRUE(CBase64Ex::Decode(v.coded, out));
        EXPECT_EQ(out, v.plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The remainders by three are 2, 0 and 1, so the round trip ends with one, no and two padding
    // characters.
    for (size_t length : {size_t{254}, size_t{255}, size_t{256}}) {
        std::string out;
        ASSERT_TRUE(CBase64Ex::Decode(CBase64Ex::Encode(all.data(), length), out));
        EXPECT_EQ(out, all.substr(0, length));
    }
}

TEST(CBase64ExTest, DecodeSkipsLineBreaksAndBlanks) {
    std::string out;
    EXPECT_TRUE(CBase64Ex::Decode("Zm9v\r\nYmFy\n", out));
    EXPECT_EQ(out, "foobar");
    // Blanks may split a group: without them this is the four characters "Zm8=".
    EXPECT_TRUE(CBase64Ex::Decode(" Zm 8=\t", out));
    EXPECT_EQ(out, "fo");
}

TEST(CBase64ExTest, InvalidTextFailsAndLeavesOutputAlone) {
    const char* kCases[] = {
        "Zm9",       // not a multiple of four
        "Zm9v!A==",  // outside the alphabet
        "Zm-_",      // the URL-safe alphabet is not this one
        "Zg=a",      // padding in the middle of a group
        "Zg==Zg==",  // padding before the end
        "Z===",      // three padding characters
        "====",
        "Zm9v\x80\x80\x80\x80",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        std::string out = "untouched";
        EXPECT_FALSE(CBase64Ex::Decode(text, out));
        EXPECT_EQ(out, "untouched");
    }
}
