/*
 * Counts the frames of ADTS files and checks that an opened demuxer reports the same duration for
 * the file and its sound stream. A clip of a hundred frames, with or without an ID3 tag, supplies
 * the expected length; edited and shortened copies of it then show where the scan stops. A context
 * without an input format must keep its duration.
 */
#include "MCaacFmtBugfixer.h"

#include <filesystem>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"
#include "TempDir.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;
namespace fs = std::filesystem;

// An AAC frame holds 1024 samples: 1024/44100 s is 23,219.95 µs, rounded to 23,220 before
// multiplying.
constexpr int64_t kHundredFramesAt44100 = 2322000;  // 100 x 23,220 µs

ClipSpec HundredAdtsFrames(bool id3) {
    ClipSpec spec;
    spec.seconds = 5.0;
    spec.video = false;
    spec.audioCodec = "aac";
    spec.format = "adts";
    // A hundred frames last about 2.3 s, so this limit ends the clip, not the 5 s above.
    spec.extraArgs = {"-frames:a", "100"};
    if (id3) spec.extraArgs.insert(spec.extraArgs.end(), {"-write_id3v2", "1", "-metadata", "title=标题"});
    return spec;
}

void AppendBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class MCaacFmtBugfixerTest : public MediaFixture {};

TEST_F(MCaacFmtBugfixerTest, HundredFramesAt44100GiveTheirDurationWithAndWithoutId3) {
    for (const bool id3 : {false, true}) {
        SCOPED_TRACE(id3 ? "with ID3" : "without ID3");
        const fs::path file = Clip(id3 ? "tagged.aac" : "plain.aac", HundredAdtsFrames(id3));
        if (id3) {
            ASSERT_EQ(testing_support::TempDir::ReadFile(file).substr(0, 3), "ID3");
        }
        EXPECT_EQ(MCaacFmtBugfixer::CountAdtsDuration(file.string()), kHundredFramesAt44100);

        MCDeMuxerBase demuxer;
        ASSERT_EQ(demuxer.InitDeMuxer(file.string(), nullptr), 0) << demuxer.error.message;
        ASSERT_STREQ(demuxer.formatContext->iformat->name, "aac");
        EXPECT_EQ(demuxer.formatContext->duration, kHundredFramesAt44100);
        const AVStream* audio = demuxer.formatContext->streams[demuxer.bestAudio];
        // The stream counts in its own time base, so its duration is brought to microseconds
        // first.
        EXPECT_EQ(av_rescale_q(audio->duration, audio->time_base, AV_TIME_BASE_Q),
                  kHundredFramesAt44100);
    }
}

// Headers that don't advance or point past the end stop the count instead of looping.
TEST_F(MCaacFmtBugfixerTest, ShortOrOverlongFrameLengthsEndTheScan) {
    const fs::path source = Clip("source.aac", HundredAdtsFrames(false));
    const std::string bytes = testing_support::TempDir::ReadFile(source);
    // An ADTS header states its frame length in 13 bits: the low two of byte 3, byte 4 and the top
    // three of byte 5. Clearing them gives length 0, which would never move the scan on.
    std::string zeroLength = bytes.substr(0, 7);
    zeroLength[3] = static_cast<char>(zeroLength[3] & ~0x03);
    zeroLength[4] = 0;
    zeroLength[5] = static_cast<char>(zeroLength[5] & 0x1F);

    const fs::path zero = PathIn("zero.aac");
    fs::copy_file(source, zero);
    AppendBytes(zero, zeroLength + bytes);  // frames after the bad header are not counted
    EXPECT_EQ(MCaacFmtBugfixer::CountAdtsDuration(zero.string()), kHundredFramesAt44100);

    const fs::path cut = PathIn("cut.aac");
    {
        std::ofstream out(cut, std::ios::binary);
        // The last frame now states 3 bytes more than the file holds, so 99 frames count: 99 ×
        // 23,220 = 2,298,780 µs.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 3));
    }
    EXPECT_EQ(MCaacFmtBugfixer::CountAdtsDuration(cut.string()), 99 * 23220);

    const fs::path onlyBad = PathIn("only-bad.aac");
    {
        std::ofstream out(onlyBad, std::ios::binary);
        out.write(zeroLength.data(), 7);
    }
    // -1 stands for no frame counted, and below also for a missing file.
    EXPECT_EQ(MCaacFmtBugfixer::CountAdtsDuration(onlyBad.string()), -1);
    EXPECT_EQ(MCaacFmtBugfixer::CountAdtsDuration(PathIn("missing.aac").string()), -1);
}

TEST_F(MCaacFmtBugfixerTest, NothingCountedKeepsFfmpegsDuration) {
    MCaacFmtBugfixer fixer;
    EXPECT_FALSE(fixer.Fix(nullptr));
    EXPECT_EQ(fixer.FormatName(), "aac");

    AVFormatContext* context = avformat_alloc_context();
    ASSERT_NE(context, nullptr);
    context->duration = 123;
    EXPECT_FALSE(fixer.Fix(context));  // no input format
    EXPECT_EQ(context->duration, 123);
    avformat_free_context(context);
}

}  // namespace
