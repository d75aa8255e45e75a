/*
 * Compares the MD5 helpers with known digests, in lower case when the flag is true and in upper
 * case when it is false. The streaming calls run in the order Md5Init, Md5Update, Md5Final, and
 * their result must not depend on how the input is cut up.
 */
#include "Md5.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

// The 62-character text leaves no room in its 64-byte block for the padding byte and 8-byte
// length, so padding spills into a second block; the 80-character text crosses a block by itself.
TEST(Md5Test, KnownVectorsInBothCases) {
    const struct {
        const char* text;
        const char* hex;
    } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Md5Hex(c.text, true), c.hex);
        std::string upper = c.hex;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Md5Hex(c.text, false), upper);
    }
}

TEST(Md5Test, WideTextHashesItsUtf8Bytes) {
    // This one character is three bytes in UTF-8, and those bytes are what gets hashed, not the
    // wchar_t value.
    EXPECT_EQ(Md5HexW(L"中", true), L"aed1dfbc31703955e64806b799b67645");
    EXPECT_EQ(Md5HexW(L"abc", false), L"900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5Test, PiecewiseUpdatesMatchOneBlock) {
    std::string data;
    for (int i = 0; i < 200; ++i) data += static_cast<char>(i * 7);
    unsigned char whole[16];
    Md5Context context;
    Md5Init(context);
    Md5Update(context, data.data(), data.size());
    Md5Final(context, whole);
    // The 200 bytes span three full 64-byte blocks plus 8, so the splits include 64, 128 and 192
    // as well as every offset between them. Splits 0 and 200 make one of the updates empty.
    for (size_t split = 0; split <= data.size(); ++split) {
        unsigned char parts[16];
        Md5Init(context);
        Md5Update(context, data.data(), split);
        Md5Update(context, data.data() + split, data.size() - split);
        Md5Final(context, parts);
        ASSERT_EQ(0, std::memcmp(whole, parts, 16)) << "split at " << split;
    }
}

TEST(Md5Test, MillionLetters) {
    // 1000000 is 15625 * 64, so the data ends exactly on a block boundary and the padding needs a
    // block of its own.
    const std::string text(1000000, 'a');
    EXPECT_EQ(Md5Hex(text.c_str(), true), "7707d6ae4e027c70eea2a935c2296f21");
}
