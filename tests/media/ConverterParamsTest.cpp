/*
 * Checks how BuildConverterParams spreads one FilterParams over an audio block and a picture
 * block. Each test asks for one block and passes null for the other. Audio settings become a list
 * of typed entries with argument bags, in a fixed order, while the picture block takes the filter
 * values plus the arguments passed beside the filter.
 */
#include "ConverterParams.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Returns the first entry of the type, or null if there is none. The pointer points into
// audio.effects, so it is valid until that list changes.
const EffectArgEntry* Find(const AudioConvertParams& audio, int type) {
    for (const EffectArgEntry& e : audio.effects)
        if (e.type == type) return &e;
    return nullptr;
}

}  // namespace

TEST(ConverterParamsTest, AudioValuesBecomeTempoVolumeAndMixEntriesInThatOrder) {
    FilterParams filter;
    filter.speed = 1.5;
    filter.volume = 0.5;
    filter.mixFile = "/music/背景.mp3";
    filter.mixStart = 1000000;
    filter.mixEnd = 4000000;
    filter.mixVolume = 0.377;
    AudioConvertParams audio;
    BuildConverterParams(filter, 0, false, "", nullptr, &audio);

    ASSERT_EQ(audio.effects.size(), 3u);
    EXPECT_EQ(audio.effects[0].type, 5);
    EXPECT_EQ(audio.effects[1].type, 6);
    EXPECT_EQ(audio.effects[2].type, 2);
    float f = 0;
    EXPECT_TRUE(audio.effects[0].arg->GetFloat("sox_ratio", &f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(audio.effects[1].arg->GetFloat("volume_ratio", &f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    const QAE::IAEArg* mix = audio.effects[2].arg;
    bool repeat = false;
    const char* name = nullptr;
    int64_t start = 0, length = 0;
    int dst = 0, src = 0;
    EXPECT_TRUE(mix->GetBool("mix_repeat", &repeat));
    EXPECT_TRUE(repeat);
    ASSERT_TRUE(mix->GetString("mix_file_name", &name));
    EXPECT_EQ(std::string(name), filter.mixFile);
    EXPECT_TRUE(mix->GetInt64("mix_start", &start));
    EXPECT_EQ(start, 1000000);
    // The entry stores a length, not an end: 4000000 - 1000000 = 3000000.
    EXPECT_TRUE(mix->GetInt64("mix_nmb", &length));
    EXPECT_EQ(length, 3000000);
    // 0.377 is 37.7 percent; rounding would give 38, so this value tells the two conversions
    // apart.
    EXPECT_TRUE(mix->GetInt("mix_volume_dst", &dst));
    EXPECT_EQ(dst, 37);  // truncated
    EXPECT_TRUE(mix->GetInt("mix_volume_src", &src));
    EXPECT_EQ(src, 100);
    EXPECT_EQ(audio.mixFile, filter.mixFile);
    EXPECT_EQ(audio.speed, 1.5);
}

TEST(ConverterParamsTest, NeutralValuesAddNothingAndAnExistingTempoIsKept) {
    AudioConvertParams audio;
    BuildConverterParams(FilterParams{}, 0, false, "", nullptr, &audio);
    EXPECT_TRUE(audio.effects.empty());

    FilterParams filter;
    filter.speed = 2.0;
    QAE::IAEArg* own = QAE::__gnrArg();
    own->SetFloat("sox_ratio", 0.75f);
    filter.audioEffects.emplace_back(5, own);
    BuildConverterParams(filter, 0, false, "", nullptr, &audio);
    // A speed of 2.0 alone would add a type 5 entry. The caller's entry of that type takes its
    // place, so the list holds one entry with 0.75, not a second one with 2.0.
    ASSERT_EQ(audio.effects.size(), 1u);
    float f = 0;
    EXPECT_TRUE(Find(audio, 5)->arg->GetFloat("sox_ratio", &f));
    EXPECT_FLOAT_EQ(f, 0.75f);
    EXPECT_NE(audio.effects[0].arg, own);  // a copy of its own
}

TEST(ConverterParamsTest, NegativeMixStartWithAnOpenEndKeepsTheLargestLength) {
    FilterParams filter;
    filter.mixFile = "/a.wav";
    // mixEnd keeps its default, the largest int64_t. Subtracting -5 from it would overflow, so the
    // length has to stop at the maximum.
    filter.mixStart = -5;
    AudioConvertParams audio;
    BuildConverterParams(filter, 0, false, "", nullptr, &audio);
    int64_t length = 0;
    ASSERT_TRUE(Find(audio, 2)->arg->GetInt64("mix_nmb", &length));
    EXPECT_EQ(length, std::numeric_limits<int64_t>::max());
}

TEST(ConverterParamsTest, PictureBlockCarriesTheFilterValuesAndTheSetUpsOwn) {
    FilterParams filter;
    filter.rotation = 90;
    filter.cropX = 4;
    filter.cropWidth = 100;
    filter.logoEnabled = true;
    filter.logoFile = "/l.png";
    filter.customFilter.values["a"] = "b";
    filter.customFilter.text = "[a]hflip[b];";
    ConverterParams picture;
    // The filter's rotation of 90 and the source rotation of 270 differ, so a mix-up of the two
    // fields would show.
    BuildConverterParams(filter, 270, true, "/src.mkv", &picture, nullptr);
    EXPECT_EQ(picture.filter.rotation, 90);
    EXPECT_EQ(picture.filter.cropX, 4);
    EXPECT_EQ(picture.filter.cropWidth, 100);
    EXPECT_TRUE(picture.filter.logoEnabled);
    EXPECT_EQ(picture.filter.logoFile, "/l.png");
    EXPECT_EQ(picture.filter.customFilter.text, "[a]hflip[b];");
    EXPECT_TRUE(picture.filter.audioEffects.empty());
    EXPECT_EQ(picture.sourceRotation, 270);
    EXPECT_TRUE(picture.gifPaletteMode);
    EXPECT_EQ(picture.burnInSource, "/src.mkv");
}
