/*
 * Checks the way tags travel between FFmpeg dictionaries and the program's map of wide strings, in
 * both directions. DictToMetadataMap merges a dictionary into a map that may already hold tags,
 * and its flag decides who wins when a key is there twice. MetadataMapToDict goes the other way
 * and gives the caller a dictionary to free. UsesUtf8Metadata picks the text encoding from the
 * output path. The last test reads tags from a real clip.
 */
#include "MetadataMap.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "MediaFixtures.h"

using media_fixtures::MediaFixture;
using Tags = std::map<std::wstring, std::wstring>;

namespace {

// An FFmpeg dictionary freed at scope end.
struct Dict {
    ~Dict() { av_dict_free(&dict); }
    // With flags 0, FFmpeg copies key and value and replaces an entry whose key differs only in
    // case. Returning the object lets calls be chained.
    Dict& Set(const char* key, const char* value) {
        av_dict_set(&dict, key, value, 0);
        return *this;
    }
    AVDictionary* dict = nullptr;
};

// Matches the case of the key exactly, so a key written in another case counts as absent. The
// marker text keeps a missing key apart from one with an empty value.
std::string Get(const AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, AV_DICT_MATCH_CASE);
    return e ? e->value : "<absent>";
}

}  // namespace

// Keys are upper-cased before they are compared, so "title" and "Title" meet as TITLE. With
// overwrite the second dictionary gives "two"; without it "one" stays, while the new key COMMENT
// is added either way.
TEST(MetadataMapTest, MergeUpperCasesKeysAndHonoursOverwrite) {
    Dict first;
    first.Set("title", "one").Set("artist", "a");
    Dict second;
    second.Set("Title", "two").Set("comment", "c");

    Tags overwritten;
    DictToMetadataMap(overwritten, first.dict, true);
    DictToMetadataMap(overwritten, second.dict, true);
    EXPECT_EQ(overwritten, (Tags{{L"TITLE", L"two"}, {L"ARTIST", L"a"}, {L"COMMENT", L"c"}}));

    Tags kept;
    DictToMetadataMap(kept, first.dict, false);
    DictToMetadataMap(kept, second.dict, false);
    EXPECT_EQ(kept, (Tags{{L"TITLE", L"one"}, {L"ARTIST", L"a"}, {L"COMMENT", L"c"}}));

    // Both spellings inside one dictionary: the later entry wins only with overwrite.
    Dict both;
    // MULTIKEY is needed to keep both spellings, since a plain set would find "title" when given
    // "TITLE" and replace it.
    av_dict_set(&both.dict, "title", "lower", AV_DICT_MULTIKEY);
    av_dict_set(&both.dict, "TITLE", "upper", AV_DICT_MULTIKEY);
    Tags once;
    DictToMetadataMap(once, both.dict, true);
    EXPECT_EQ(once[L"TITLE"], L"upper");
    Tags firstOnly;
    DictToMetadataMap(firstOnly, both.dict, false);
    EXPECT_EQ(firstOnly[L"TITLE"], L"lower");

    // A null dictionary is FFmpeg's form of an empty one; merging it must leave the map as it was.
    Tags untouched{{L"X", L"y"}};
    DictToMetadataMap(untouched, nullptr, true);
    EXPECT_EQ(untouched, (Tags{{L"X", L"y"}}));
}

// Each row sends raw bytes through the map. In "caf\xE9 cr" the byte E9 announces a longer
// sequence, but a space follows, so that byte alone is replaced and the text around it survives.
TEST(MetadataMapTest, ValuesDecodeAsUtf8OnlyWhenValidWithAHighByte) {
    const struct {
        const char* what;
        const char* value;
        std::wstring want;
    } kCases[] = {
        {"Chinese UTF-8", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98", L"中文标题"},
        {"pure ASCII", "plain title", L"plain title"},
        // Latin-1 bytes are not UTF-8; the OEM code page (UTF-8 here) replaces them.
        {"Latin-1", "caf\xE9 cr\xE8me", std::wstring(L"caf") + wchar_t{0xFFFD} + L" cr" + wchar_t{0xFFFD} + L"me"},
        {"cut-off sequence", "ab\xE4\xB8", std::wstring(L"ab") + wchar_t{0xFFFD}},
        {"empty", "", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Dict dict;
        dict.Set("TITLE", c.value);
        Tags tags;
        DictToMetadataMap(tags, dict.dict, true);
        EXPECT_EQ(tags[L"TITLE"], c.want);
    }
}

TEST(MetadataMapTest, MapToDictWritesEveryPairAndNothingForAnEmptyMap) {
    // An empty map gives a null pointer for both encodings, so nothing has to be freed.
    EXPECT_EQ(MetadataMapToDict({}, true), nullptr);
    EXPECT_EQ(MetadataMapToDict({}, false), nullptr);
    const Tags tags{{L"TITLE", L"标题"}, {L"ARTIST", L"someone"}, {L"COMMENT", L""}};
    // Both encodings must give the same bytes here, because the OEM code page is UTF-8 in these
    // tests.
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        AVDictionary* dict = MetadataMapToDict(tags, utf8);
        ASSERT_NE(dict, nullptr);
        // The count of 3 includes COMMENT, whose empty value must be written and not skipped.
        EXPECT_EQ(av_dict_count(dict), 3);
        EXPECT_EQ(Get(dict, "TITLE"), "\xE6\xA0\x87\xE9\xA2\x98");
        EXPECT_EQ(Get(dict, "ARTIST"), "someone");
        EXPECT_EQ(Get(dict, "COMMENT"), "");
        // And back: the same map.
        Tags again;
        DictToMetadataMap(again, dict, true);
        EXPECT_EQ(again, tags);
        av_dict_free(&dict);
    }
}

// Only the last extension counts and its case matters: "out.wav.mp3" and "out.WAV" both stay with
// UTF-8, and so does a file without an extension inside a folder named "dir.wav".
TEST(MetadataMapTest, OnlyWavAndAacOutputsTakeTheOemCodePage) {
    const struct {
        const wchar_t* path;
        bool utf8;
    } kCases[] = {
        {L"/out/out.wav", false}, {L"/out/out.aac", false}, {L"/out/out.WAV", true},
        {L"/out/out.mp4", true},  {L"/out/dir.wav/out", true}, {L"out", true},
        {L"/out/out.wav.mp3", true}, {L"/输出/音频.aac", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(UsesUtf8Metadata(c.path), c.utf8);
    }
}

class MetadataMapFileTest : public MediaFixture {};

TEST_F(MetadataMapFileTest, TagsReadFromAClipMergeWithTheCallersTags) {
    media_fixtures::ClipSpec spec;
    spec.video = false;
    spec.extraArgs = {"-metadata", "title=中文标题", "-metadata", "artist=Someone"};
    const auto clip = Clip("tags.mkv", spec);
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, clip.string().c_str(), nullptr, nullptr), 0);
    Tags tags{{L"TITLE", L"caller's title"}, {L"COPYRIGHT", L"c"}};
    DictToMetadataMap(tags, format->metadata, false);  // the caller's tags stay
    // Closing sets the pointer to null, which lets the same variable open the clip again below.
    // The tags in the map are strings of their own and outlive the file.
    avformat_close_input(&format);
    EXPECT_EQ(tags[L"TITLE"], L"caller's title");
    EXPECT_EQ(tags[L"ARTIST"], L"Someone");
    EXPECT_EQ(tags[L"COPYRIGHT"], L"c");
    // The second read starts from an empty map, so the title that gave way to the caller's one
    // above now shows up.
    Tags fromFile;
    ASSERT_EQ(avformat_open_input(&format, clip.string().c_str(), nullptr, nullptr), 0);
    DictToMetadataMap(fromFile, format->metadata, true);
    avformat_close_input(&format);
    EXPECT_EQ(fromFile[L"TITLE"], L"中文标题");
}
