/*
 * Pins the defaults of EngineOptions and its nested FilterParams, and checks that a copy is
 * independent of its original. The defaults matter beyond this file: BuildConverterParams adds no
 * audio effect for an untouched FilterParams, so changing a neutral value here would alter plain
 * conversions.
 */
#include "EngineOptions.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

TEST(EngineOptionsTest, DefaultsDescribeAPlainConversion) {
    const EngineOptions o;
    EXPECT_EQ(o.formatName, "");
    // Both arrays follow the same order, and a failure prints the position. The one false value,
    // at index 4, belongs to ignoreContainerSubtitleCodecs.
    const bool flags[] = {o.useHardware, o.enableVideo, o.enableAudio, o.enableSubtitles,
                          o.ignoreContainerSubtitleCodecs, o.allowStreamCopy};
    const bool wanted[] = {true, true, true, true, false, true};
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], wanted[i]) << "flag " << i;
    EXPECT_EQ(o.videoBitRate, 0);
    EXPECT_EQ(o.qualityLevel, 2);
    // Unset is -1 in some fields and 0 in others, so a zero-filled struct is not a default one.
    EXPECT_EQ(o.width, -1);
    EXPECT_EQ(o.height, -1);
    EXPECT_EQ(o.flacCompressionLevel, -1);
    EXPECT_EQ(o.vorbisQuality, 0);
    EXPECT_EQ(o.audioKbps, -1.0);
    EXPECT_EQ(o.sampleRate, -1);
    EXPECT_EQ(o.channels, -1);
    EXPECT_EQ(o.frameRateScale, 1.0);
    EXPECT_TRUE(o.metadata.empty());
    EXPECT_EQ(o.progressInterval, 1);
    EXPECT_TRUE(o.strictCopyWrites);
    EXPECT_TRUE(o.repairTimestamps);
    for (int slot = 0; slot < kMediaTypeSlots; ++slot) {
        EXPECT_EQ(o.codecIds[slot], 0) << slot;
        // Stream numbering starts at 0, so 0 could not mean that no stream was chosen.
        EXPECT_EQ(o.streamIndexes[slot], -1) << slot;
    }
    EXPECT_TRUE(o.videoCodecOptions.empty());
    EXPECT_TRUE(o.audioCodecOptions.empty());
    EXPECT_EQ(o.forcedFrameRateNum, 0);
    // A denominator of 1 keeps the unset rate a valid fraction, 0/1.
    EXPECT_EQ(o.forcedFrameRateDen, 1);
    EXPECT_FALSE(o.fillAudioGaps);
}

TEST(EngineOptionsTest, FilterDefaultsChangeNothing) {
    const FilterParams f = EngineOptions().filter;
    // Speed and volume are factors, so their neutral value is 1.0 and not 0.
    EXPECT_EQ(f.speed, 1.0);
    EXPECT_EQ(f.contrast, 1.0);
    EXPECT_EQ(f.brightness, 0.0);
    EXPECT_EQ(f.saturation, 1.0);
    EXPECT_EQ(f.colorBalanceRed, 0.0);
    EXPECT_EQ(f.colorBalanceGreen, 0.0);
    EXPECT_EQ(f.colorBalanceBlue, 0.0);
    EXPECT_EQ(f.mixFile, "");
    EXPECT_EQ(f.subtitleFile, "");
    EXPECT_EQ(f.mixStart, 0);
    // The maximum stands for an open end. Code that subtracts a start from it has to allow for a
    // negative start, which would overflow.
    EXPECT_EQ(f.mixEnd, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(f.volume, 1.0);
    EXPECT_EQ(f.mixVolume, 1.0);
    EXPECT_EQ(f.rotation, 0);
    EXPECT_FALSE(f.logoEnabled);
    EXPECT_EQ(f.logoSizeKnown, 0);
    EXPECT_EQ(f.logoFile, "");
    // 0 is a usable left or top edge, so unset needs a value outside the picture.
    EXPECT_EQ(f.cropX, -1);
    EXPECT_EQ(f.cropY, -1);
    EXPECT_EQ(f.cropWidth, -1);
    EXPECT_EQ(f.cropHeight, -1);
    EXPECT_TRUE(f.keepAspect);
    EXPECT_FALSE(f.reverse);
    EXPECT_TRUE(f.gifPaletteSelect);
    EXPECT_EQ(f.paletteFile, "");
    EXPECT_TRUE(f.customFilter.values.empty());
    EXPECT_TRUE(f.audioEffects.empty());
}

TEST(EngineOptionsTest, CopiesOwnTheirEffectBags) {
    EngineOptions original;
    QAE::IAEArg* bag = QAE::__gnrArg();
    bag->SetFloat("volume_ratio", 0.5f);
    original.filter.audioEffects.emplace_back(6, bag);
    original.metadata[L"TITLE"] = L"标题";

    // The bag is held by raw pointer. A memberwise copy would share it, and the 2.0 written below
    // would then appear in the original.
    EngineOptions copy = original;
    ASSERT_EQ(copy.filter.audioEffects.size(), 1u);
    EXPECT_EQ(copy.filter.audioEffects[0].type, 6);
    ASSERT_NE(copy.filter.audioEffects[0].arg, nullptr);
    EXPECT_NE(copy.filter.audioEffects[0].arg, bag);
    copy.filter.audioEffects[0].arg->SetFloat("volume_ratio", 2.0f);
    copy.metadata[L"TITLE"] = L"other";

    float value = 0;
    EXPECT_TRUE(original.filter.audioEffects[0].arg->GetFloat("volume_ratio", &value));
    EXPECT_EQ(value, 0.5f);
    // The [] lookup inserts an empty value for a missing key, so a lost entry fails the
    // comparison.
    EXPECT_EQ(original.metadata[L"TITLE"], L"标题");
}
