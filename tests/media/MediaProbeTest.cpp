#include "MediaProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"
#include "MediaInfoTestSupport.h"
#include "TempDir.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::CompressedSwf;
using media_fixtures::MediaFixture;
using media_fixtures::Restated;

ClipSpec AudioOnly() {
    ClipSpec s;
    s.video = false;
    s.seconds = 1.0;
    return s;
}

ClipSpec VideoOnly(std::vector<std::string> extra = {}) {
    ClipSpec s;
    s.audio = false;
    s.seconds = 2.0;
    s.extraArgs = std::move(extra);
    return s;
}

int64_t ProbedContainerBitRate(const std::filesystem::path& file) {
    std::string out;
    EXPECT_TRUE(media_fixtures::RunFfprobe({"-show_entries", "format=bit_rate", "-of", "csv=p=0", file.string()}, out));
    return std::atoll(out.c_str());
}

class MediaProbeTest : public MediaFixture {};
// The lengths read from the data make large clips: a suite of their own.
class MediaProbeLengthTest : public MediaFixture {};

}  // namespace

TEST_F(MediaProbeTest, VideoClipIsDescribedStreamByStream) {
    const auto file = Clip("clip.mp4", ClipSpec{});
    MediaProbe probe;
    const auto info = probe.Open(file.string().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_TRUE(info->hasAudio);
    EXPECT_FALSE(info->hasSubtitle);
    EXPECT_EQ(info->formatName, L"mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(info->formatNameList.size(), 6u);
    EXPECT_EQ(info->formatNames.count(L"mp4"), 1u);
    EXPECT_EQ(info->firstVideo.frameCount, 50u);
    EXPECT_GT(info->firstVideo.bitRate, 0);
    EXPECT_NEAR(info->duration, 2.0, 0.1);
    EXPECT_EQ(info->fileSize, int64_t(std::filesystem::file_size(file)));
    EXPECT_EQ(info->firstVideo.sizeText, L"320x240");
    EXPECT_EQ(info->firstVideo.width, 320);
    EXPECT_EQ(info->firstVideo.frameRateNum, 25);
    EXPECT_EQ(info->firstVideo.frameRateDen, 1);
    EXPECT_EQ(info->firstVideo.streamIndex, 0);
    EXPECT_EQ(info->firstAudio.sampleRate, 44100);
    EXPECT_EQ(info->firstAudio.channels, 2);
    EXPECT_EQ(info->firstAudio.streamIndex, 1);
    EXPECT_EQ(info->videoStreams.size(), 1u);
    EXPECT_EQ(info->audioStreams.size(), 1u);
    EXPECT_EQ(info->path, media_fixtures::Wide(file));
}

TEST_F(MediaProbeTest, AudioOnlyAndSubtitlesOnlyFilesGiveRecords) {
    const auto audio = Clip("a.m4a", AudioOnly());
    MediaProbe probe;
    auto info = probe.Open(audio.string().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->hasAudio);
    EXPECT_FALSE(info->hasVideo);
    EXPECT_EQ(info->firstVideo.width, 0);
    EXPECT_EQ(info->firstVideo.streamIndex, -1);
    EXPECT_GT(info->firstAudio.bitRate, 0);

    const auto subtitles = PathIn("s.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(subtitles, {{0, 1000, "one"}}));
    info = probe.Open(subtitles.string().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->hasSubtitle);
    EXPECT_FALSE(info->hasAudio);
    ASSERT_EQ(info->subtitleStreams.size(), 1u);
    EXPECT_EQ(info->subtitleStreams[0].streamIndex, 0);
}

TEST_F(MediaProbeTest, MissingNonMediaAndChannellessFilesGiveNull) {
    const auto text = PathIn("text.mp4");
    std::ofstream(text) << "not a video at all";
    const auto wav = Clip("silent.wav", AudioOnly());
    {
        // The WAV header's channel count (bytes 22-23) set to 0.
        std::fstream patch(wav, std::ios::in | std::ios::out | std::ios::binary);
        patch.seekp(22);
        patch.put(0).put(0);
    }
    MediaProbe probe;
    EXPECT_EQ(probe.Open(nullptr), nullptr);
    for (const auto& path : {PathIn("missing.mp4"), text, wav}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(probe.Open(path.string().c_str()), nullptr);
    }
    EXPECT_EQ(probe.Open(PathIn("missing.mp4").string().c_str()), nullptr);
    EXPECT_EQ(probe.Demuxer()->error.message, "未找到对应文件或文件夹");
}

TEST_F(MediaProbeTest, QuarterTurnIsTaggedRotateAndAnUprightStreamIsNot) {
    const struct {
        const char* name;
        double clockwise;
        const char* want;  // null: no tag
    } kCases[] = {
        {"quarter.mp4", 90, "90.000000"},
        {"three quarters.mp4", 270, "270.000000"},
        {"upright.mp4", 0, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = Clip(c.name, VideoOnly());
        if (c.clockwise != 0) { ASSERT_TRUE(media_fixtures::SetDisplayRotation(file, c.clockwise)); }
        MediaProbe probe;
        const auto info = probe.Open(file.string().c_str());
        ASSERT_NE(info, nullptr);
        const auto& tags = info->firstVideo.tags;
        if (c.want) {
            ASSERT_EQ(tags.count("rotate"), 1u);
            EXPECT_EQ(tags.at("rotate"), c.want);
        } else {
            EXPECT_EQ(tags.count("rotate"), 0u);
        }
    }
}

TEST_F(MediaProbeTest, AudioStreamTitleOverridesTheContainersUnderOneUpperCaseKey) {
    ClipSpec spec;
    spec.seconds = 0.5;
    spec.extraArgs = {"-metadata", "title=Container", "-metadata:s:a:0", "Title=Audio"};
    const auto file = Clip("t.mkv", spec);
    MediaProbe probe;
    const auto info = probe.Open(file.string().c_str());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->metadata.count(L"TITLE"), 1u);
    EXPECT_EQ(info->metadata.at(L"TITLE"), L"Audio");
}

TEST_F(MediaProbeTest, WithoutMediaInfoFallbacksUseTheContainerOrZero) {
    media_fixtures::ScopedMissingMediaInfo noMediaInfo;
    // Matroska video carries no bit rate of its own, and raw pictures make the file too large to
    // be read whole for it: the container's stands in.
    const auto mkv = Clip("v.mkv", VideoOnly({"-c:v", "rawvideo"}));
    ASSERT_GT(int64_t(std::filesystem::file_size(mkv)), MediaProbe::kWholeReadBytes);
    MediaProbe probe;
    auto info = probe.Open(mkv.string().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->firstVideo.bitRate, ProbedContainerBitRate(mkv) / 1000);

    // A raw H.264 stream has no duration.
    const auto raw = Clip("v.h264", VideoOnly({"-c:v", "libx264"}));
    info = probe.Open(raw.string().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->duration, 0.0);
    EXPECT_EQ(info->firstVideo.duration, 0.0);
    EXPECT_EQ(info->firstAudio.duration, 0.0);
    EXPECT_EQ(info->firstVideo.frameCount, 0u);
}

// Times that start late (written with an output offset) leave the length and the rates as those
// of the same clip starting at 0: the length runs from the first stamp to the last. MediaInfo
// reads these containers' lengths from 0 as well, so the probe's own figures are compared.
TEST_F(MediaProbeTest, ClipsWhoseTimesStartLateKeepTheirOwnLengthAndRates) {
    media_fixtures::ScopedMissingMediaInfo noMediaInfo;
    const struct {
        const char* container;
        const char* offset;  // seconds
    } kCases[] = {
        {"mp4", "36000"}, {"mkv", "36000"}, {"webm", "36000"}, {"ts", "36000"},
        {"mp4", "1.5"},   {"mkv", "1.5"},   {"flv", "1.5"},    {"flv", "36000"},
    };
    MediaProbe probe;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.container) + " from " + c.offset + " s");
        ClipSpec spec;
        const auto plain = Clip(std::string("plain.") + c.container, spec);
        spec.extraArgs = {"-output_ts_offset", c.offset};
        const auto late = Clip(std::string("late-") + c.offset + "." + c.container, spec);
        const auto want = probe.Open(plain.string().c_str());
        ASSERT_NE(want, nullptr);
        const auto got = probe.Open(late.string().c_str());
        ASSERT_NE(got, nullptr);
        EXPECT_NEAR(got->duration, want->duration, 0.1);
        EXPECT_NEAR(got->duration, 2.0, 0.15);
        ASSERT_GT(want->firstVideo.bitRate, 0);
        EXPECT_NEAR(double(got->firstVideo.bitRate), double(want->firstVideo.bitRate), 0.2 * double(want->firstVideo.bitRate));
        EXPECT_NEAR(got->firstAudio.bitRate, want->firstAudio.bitRate, 0.2 * want->firstAudio.bitRate + 1);
    }
}

// A recording that states no length (Matroska or WebM written live, as to a pipe: no duration,
// no cues; an AVI written as to a pipe; an FLV without its length) gets one from its data, from its first stamp to its last,
// also when only its end is read (a Matroska or FLV source of more than a few MiB), when its
// times start late, and when an AVI's times count from where reading began (it is read whole).
TEST_F(MediaProbeLengthTest, LengthFromDataRunsFromTheFirstStampToTheLastOfARecordingWithoutOne) {
    const struct {
        const char* name;
        double seconds;
        std::vector<std::string> extra;
        int width = 160;
        int height = 120;
    } kCases[] = {
        {"live.mkv", 3, {"-c:v", "libx264", "-live", "1"}},
        {"live.webm", 3, {"-live", "1"}},
        {"late-live.mkv", 3, {"-c:v", "libx264", "-live", "1", "-output_ts_offset", "10"}},
        {"large-live.mkv", 8, {"-c:v", "rawvideo", "-live", "1"}},  // about 6 MiB
        {"large-piped.avi", 8, {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-seekable", "0"}},
        // About 5 MB: its end is found by FFmpeg's own seek, never read from a raw byte.
        {"large-unstated.flv", 20,
         {"-c:v", "flv1", "-b:v", "2000k", "-minrate", "2000k", "-maxrate", "2000k", "-bufsize", "1000k", "-flvflags",
          "no_duration_filesize"},
         640, 480},
    };
    MediaProbe probe;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.seconds = c.seconds;
        spec.width = c.width;
        spec.height = c.height;
        spec.extraArgs = c.extra;
        const auto file = Clip(c.name, spec);
        const auto info = probe.Open(file.string().c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_NEAR(probe.LengthFromData(), c.seconds, 0.1);
    }
}

// A small file whose container states no stream rate has its packets read at the open for them;
// its length is still read from its data afterwards.
TEST_F(MediaProbeTest, LengthFromDataAnswersAfterTheOpenReadThePacketsForTheirRates) {
    MediaProbe probe;
    for (const char* name : {"stated.mkv", "stated.webm"}) {
        SCOPED_TRACE(name);
        ClipSpec spec;
        spec.seconds = 3;
        const auto file = Clip(name, spec);
        ASSERT_LE(int64_t(std::filesystem::file_size(file)), MediaProbe::kWholeReadBytes);
        const auto info = probe.Open(file.string().c_str());
        ASSERT_NE(info, nullptr);
        ASSERT_GT(info->firstVideo.bitRate, 0);
        EXPECT_NEAR(probe.LengthFromData(), 3, 0.1);
    }
}

// Reading a Matroska recording's end for its length answers whatever its clusters' sizes say:
// none (0), one that ends inside the cluster's own first element, the largest this size field
// holds (past the end of the file for the last clusters), or "unknown".
TEST_F(MediaProbeLengthTest, LengthFromDataAnswersWhateverSizesAMatroskaTailStates) {
    ClipSpec spec;
    spec.seconds = 8;
    spec.width = 160;
    spec.height = 120;
    spec.extraArgs = {"-c:v", "rawvideo", "-live", "1"};  // about 6 MiB: only its end is read
    const std::string bytes = testing_support::TempDir::ReadFile(Clip("large-live.mkv", spec));
    const std::string cluster = "\x1F\x43\xB6\x75";
    ASSERT_NE(bytes.find(cluster), std::string::npos);
    ASSERT_EQ(uint8_t(bytes[bytes.find(cluster) + 4]) & 0xE0, 0x20) << "a size of 3 bytes";
    const struct {
        const char* name;
        const char* size;  // as the cluster's 3-byte size field
    } kCases[] = {
        {"zero", "\x20\x00\x00"},
        {"inside its first element", "\x20\x00\x01"},
        {"largest", "\x3F\xFF\xFE"},
        {"unknown", "\x3F\xFF\xFF"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string crafted = bytes;
        for (size_t at = crafted.find(cluster); at != std::string::npos; at = crafted.find(cluster, at + 4))
            crafted.replace(at + 4, 3, c.size, 3);
        const auto file = Dir() / (std::string("crafted-") + c.name + ".mkv");
        std::ofstream(file, std::ios::binary) << crafted;
        EXPECT_NE(media_fixtures::AnswerInChild([&] {
                      MediaProbe probe;
                      if (!probe.Open(file.string().c_str())) return 1;
                      probe.LengthFromData();
                      return 0;
                  }),
                  -1)
            << "the length was never read";
    }
}


namespace {

std::string Ones(size_t bytes) { return std::string(bytes, '\xFF'); }

std::string Le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

class MediaProbeHeaderTest : public MediaFixture {
protected:
    // The bytes of a 2 s clip of 160x112 pictures and sound, made with `codecs`.
    std::string ClipBytes(const std::string& name, std::vector<std::string> codecs) {
        ClipSpec spec;
        spec.width = 160;
        spec.height = 112;
        spec.extraArgs = std::move(codecs);
        return testing_support::TempDir::ReadFile(Clip(name, spec));
    }
};

}  // namespace

// Whatever sizes, counts or lengths a header states (huge, zero, negative), adding the file
// answers with bounded memory: FFmpeg's open, MediaInfo's queries and the data's length as the
// video page asks them, in every container whose facts are read from a header.
TEST_F(MediaProbeHeaderTest, StatedSizesOfAnyValueLetAddingTheFileAnswer) {
    const std::string fws = ClipBytes("clip.swf", {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"});
    const std::string avi = ClipBytes("clip.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    const std::string mkv = ClipBytes("clip.mkv", {"-c:v", "libx264", "-c:a", "aac"});
    const std::string mp4 = ClipBytes("clip.mp4", {"-c:v", "libx264", "-c:a", "aac"});
    const std::string flv = ClipBytes("clip.flv", {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"});
    const std::string asf = ClipBytes("clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"});
    const std::string rm = ClipBytes("clip.rm", {"-c:v", "rv10", "-c:a", "ac3"});
    const std::string asfFileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const std::string asfData("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const std::string mkvSegment("\x18\x53\x80\x67", 4);
    const std::string mkvDuration("\x44\x89\x88", 3);
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
    } kCases[] = {
        {"SWF length past the end", ".swf", Restated(fws, "FWS", 4, Ones(4))},
        {"SWF length past the end, compressed", ".swf", CompressedSwf(Restated(fws, "FWS", 4, Ones(4)))},
        {"SWF length 2 GB, compressed", ".swf", CompressedSwf(Restated(fws, "FWS", 4, Le32(0x7FFFFFFF)))},
        {"SWF length 0, compressed", ".swf", CompressedSwf(Restated(fws, "FWS", 4, Le32(0)))},
        {"SWF length twice its data, compressed", ".swf", CompressedSwf(Restated(fws, "FWS", 4, Le32(uint32_t(2 * fws.size()))))},
        {"AVI RIFF size", ".avi", Restated(avi, "RIFF", 4, Ones(4))},
        {"AVI RIFF size 0", ".avi", Restated(avi, "RIFF", 4, Le32(0))},
        {"AVI picture count", ".avi", Restated(avi, "avih", 24, Ones(4))},
        {"AVI stream length", ".avi", Restated(avi, "strh", 40, Ones(4))},
        {"AVI stream buffer size", ".avi", Restated(avi, "strh", 44, Ones(4))},
        {"AVI data list size", ".avi", Restated(avi, "movi", -4, Ones(4))},
        {"AVI index size", ".avi", Restated(avi, "idx1", 4, Ones(4))},
        {"Matroska segment size", ".mkv", Restated(mkv, mkvSegment, 4, std::string("\x01\x00\xFF\xFF\xFF\xFF\xFF\xFF", 8))},
        {"Matroska length huge", ".mkv", Restated(mkv, mkvDuration, 3, media_fixtures::BigEndianDouble(1e300))},
        {"Matroska length negative", ".mkv", Restated(mkv, mkvDuration, 3, media_fixtures::BigEndianDouble(-5000))},
        {"MP4 movie length", ".mp4", Restated(mp4, "mvhd", 20, Ones(4))},
        {"MP4 movie time scale 0", ".mp4", Restated(mp4, "mvhd", 16, Le32(0))},
        {"MP4 edit count", ".mp4", Restated(mp4, "elst", 8, Ones(4))},
        {"MP4 time-to-sample count", ".mp4", Restated(mp4, "stts", 8, Ones(4))},
        {"MP4 sample count", ".mp4", Restated(mp4, "stsz", 12, Ones(4))},
        {"MP4 chunk count", ".mp4", Restated(mp4, "stco", 8, Ones(4))},
        {"MP4 data size", ".mp4", Restated(mp4, "mdat", -4, Ones(4))},
        {"MP4 movie box size", ".mp4", Restated(mp4, "moov", -4, Ones(4))},
        {"FLV length huge", ".flv", Restated(flv, "duration", 9, media_fixtures::BigEndianDouble(3.15e8))},
        {"FLV length negative", ".flv", Restated(flv, "duration", 9, media_fixtures::BigEndianDouble(-5))},
        {"FLV file size huge", ".flv", Restated(flv, "filesize", 9, media_fixtures::BigEndianDouble(1e18))},
        {"FLV first tag size", ".flv", Restated(flv, "FLV", 14, Ones(3))},
        {"ASF header size", ".wmv", Restated(asf, asf.substr(0, 16), 16, Ones(8))},
        {"ASF file size", ".wmv", Restated(asf, asfFileProperties, 40, Ones(8))},
        {"ASF packet count", ".wmv", Restated(asf, asfFileProperties, 56, Ones(8))},
        {"ASF play length", ".wmv", Restated(asf, asfFileProperties, 64, Ones(8))},
        {"ASF packet sizes", ".wmv", Restated(asf, asfFileProperties, 92, Ones(8))},
        {"ASF data size", ".wmv", Restated(asf, asfData, 16, Ones(8))},
        {"ASF data packet count", ".wmv", Restated(asf, asfData, 40, Ones(8))},
        {"RM file size", ".rm", Restated(rm, ".RMF", 4, Ones(4))},
        {"RM largest packet", ".rm", Restated(rm, "PROP", 18, Ones(4))},
        {"RM length", ".rm", Restated(rm, "PROP", 30, Ones(4))},
        {"RM data size", ".rm", Restated(rm, "DATA", 4, Ones(4))},
        {"RM data packet count", ".rm", Restated(rm, "DATA", 10, Ones(4))},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty()) << "the clip lacks what the case restates";
        const auto file = PathIn("crafted-" + std::to_string(n++) + c.extension);
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_NE(media_fixtures::AnswerInChild([&] {
                      MediaProbe probe;
                      const auto info = probe.Open(file.string().c_str());
                      if (info && info->duration <= 0) probe.LengthFromData();
                      return 0;
                  }),
                  -1)
            << "adding the file never answered, or took more than its memory";
    }
}
