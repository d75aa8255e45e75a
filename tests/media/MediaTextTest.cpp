/*
 * Checks the text and file helpers that the media code uses for extensions, splitting, file sizes
 * and conversions between wide, UTF-8 and OEM text. Most tests walk a table of inputs and wanted
 * results, with a trace naming the row that failed. The conversion checks count on a UTF-8 locale
 * being set before the tests run.
 */
#include "MediaText.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "TempDir.h"

// Lower-casing comes first, so one lower-case alias is enough for each spelling: "M2TS" becomes
// "m2ts" and then "mpegts". A text without an alias still comes back in lower case, as "Mkv" does.
TEST(MediaTextTest, NormalizeInputExtensionLowerCasesThenMapsAliases) {
    const struct {
        const char* in;
        const char* want;
    } kCases[] = {
        {"mpeg", "mpg"},     {"MPEG", "mpg"},     {"wma", "wmv"},      {"ASF", "wmv"},
        {"ts", "mpegts"},    {"m2t", "mpegts"},   {"M2TS", "mpegts"},  {"mts", "mpegts"},
        {"mpegts", "mpegts"}, {"MP4", "mp4"},     {"Mkv", "mkv"},      {"", ""},
        {"mpeg2", "mpeg2"},  // only whole texts map
        {"ykv", "ykv"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeInputExtension(c.in), c.want);
    }
}

// With a non-empty delimiter, n matches give n + 1 pieces: ",a," has two commas and yields three
// pieces, the outer two empty.
TEST(MediaTextTest, SplitWideKeepsEmptyPiecesAndTheRest) {
    using Pieces = std::vector<std::wstring>;
    const struct {
        const wchar_t* text;
        const wchar_t* delimiter;
        Pieces want;
    } kCases[] = {
        {L"a,,b", L",", {L"a", L"", L"b"}},
        {L"abc", L",", {L"abc"}},  // delimiter absent: the whole text
        {L"", L",", {L""}},
        {L",a,", L",", {L"", L"a", L""}},
        {L"1::2::3", L"::", {L"1", L"2", L"3"}},
        {L"中文|名字", L"|", {L"中文", L"名字"}},
        {L"a,b", L"", {}},  // empty delimiter: nothing
        {L"", L"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(SplitWide(c.text, c.delimiter), c.want);
    }
}

TEST(MediaTextTest, ExtensionIsTheTextAfterTheLastDotOfTheFileName) {
    const struct {
        const char* path;
        const char* want;
    } kCases[] = {
        {"/a/b.mp4", "mp4"},
        {"/a/b.tar.gz", "gz"},
        {"/dir.wav/out", ""},  // the only dot is in a folder name
        {"dir.v1/sub/file", ""},
        {"/a/b.", ""},
        {"/a/.hidden", "hidden"},
        {"noext", ""},
        {"", ""},
        {"/视频/片段.MKV", "MKV"},
        {"C:\\x.y\\z", "y\\z"},  // a backslash is an ordinary character here
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetExtensionA(c.path), c.want);
        // The wide function shares the narrow table; both its input and the wanted text are
        // converted with Utf8ToWide.
        EXPECT_EQ(GetExtensionW(Utf8ToWide(c.path)), Utf8ToWide(c.want));
    }
}

// A result of 0 has several meanings: an empty file, a missing one, a folder or an empty path. A
// caller cannot tell them apart by the size alone.
TEST(MediaTextTest, FileSizeIsZeroForWhatCannotBeRead) {
    testing_support::TempDir dir;
    const auto file = dir.WriteFile("片段 'a' %d:1.mp4", std::string(12345, 'x'));
    const auto empty = dir.WriteFile("empty.mp4", "");
    EXPECT_EQ(GetFileSize64(media_fixtures::Wide(file)), 12345);
    EXPECT_EQ(GetFileSize64(media_fixtures::Wide(empty)), 0);
    EXPECT_EQ(GetFileSize64(media_fixtures::Wide(dir.path() / "missing.mp4")), 0);
    EXPECT_EQ(GetFileSize64(dir.Wide()), 0);  // a folder
    EXPECT_EQ(GetFileSize64(L""), 0);
}

TEST(MediaTextTest, FileSizeCountsPastFourGigabytes) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "sparse.ts";
    { std::ofstream(file).put('x'); }
    // 5 GiB + 7 is 5368709127. Cut to 32 bits it would read 1073741831, so a size passing through
    // a 32-bit value fails the check.
    const uintmax_t size = (uintmax_t{5} << 30) + 7;
    std::filesystem::resize_file(file, size);  // sparse: takes no disk space
    EXPECT_EQ(GetFileSize64(media_fixtures::Wide(file)), static_cast<int64_t>(size));
}

TEST(MediaTextTest, TextConversionsRoundTripAndReplaceInvalidBytes) {
    const std::wstring chinese = L"标题 Title ©";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(chinese)), chinese);
    EXPECT_EQ(OemToWide(WideToOem(chinese)), chinese);  // the OEM code page is UTF-8 here
    EXPECT_EQ(WideToOem(chinese), WideToUtf8(chinese));
    EXPECT_EQ(Utf8ToWide(""), L"");
    // The length of 5 is given because a plain literal would end at the NUL before it reached the
    // function.
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");  // stops at NUL
    const std::wstring latin1 = OemToWide("caf\xE9");
    EXPECT_EQ(latin1, std::wstring(L"caf") + wchar_t{0xFFFD});
    // Two bytes of a three-byte character become one replacement character, not one for each byte.
    EXPECT_EQ(Utf8ToWide("\xE6\xA0"), std::wstring(1, wchar_t{0xFFFD}));  // cut-off sequence
}
