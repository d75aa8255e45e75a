#include "MCDeMuxerBase.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include "AvPointers.h"
#include "MediaFixtures.h"
#include "TempDir.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;
namespace fs = std::filesystem;

using ScopedPacket = av_pointers::PacketPtr;

ClipSpec ShortClip() {
    ClipSpec spec;
    spec.seconds = 1.0;
    spec.width = 160;
    spec.height = 120;
    return spec;
}

std::string FormatName(const MCDeMuxerBase& demuxer) {
    return demuxer.formatContext ? demuxer.formatContext->iformat->name : "";
}

class MCDeMuxerBaseTest : public MediaFixture {};

TEST_F(MCDeMuxerBaseTest, TransportStreamNamesAreOpenedAsMpegTs) {
    ClipSpec spec = ShortClip();
    spec.format = "mpegts";
    const fs::path ts = Clip("source.ts", spec);
    for (const char* name : {"capital.M2TS", "odd.ykv", "lower.mts"}) {
        SCOPED_TRACE(name);
        fs::copy_file(ts, PathIn(name));
        MCDeMuxerBase demuxer;
        ASSERT_EQ(demuxer.InitDeMuxer(PathIn(name).string(), nullptr), 0) << demuxer.error.message;
        EXPECT_EQ(FormatName(demuxer), "mpegts");
        EXPECT_GE(demuxer.bestVideo, 0);
        EXPECT_GE(demuxer.bestAudio, 0);
        EXPECT_FALSE(demuxer.error.HasError());
        EXPECT_EQ(demuxer.path, PathIn(name).string());
    }
}

TEST_F(MCDeMuxerBaseTest, Mp4NamedTsFallsBackToDetectionWithTheCallersOptions) {
    const fs::path fake = Clip("fake.ts", [] {
        ClipSpec spec = ShortClip();
        spec.format = "mp4";
        return spec;
    }());
    MCDeMuxerBase demuxer;
    // A caller's option must reach the second open as well: the forced one consumes its copy.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "65536", 0);
    ASSERT_EQ(demuxer.InitDeMuxer(fake.string(), &options), 0) << demuxer.error.message;
    EXPECT_EQ(options, nullptr);
    EXPECT_NE(FormatName(demuxer).find("mp4"), std::string::npos);
    EXPECT_EQ(demuxer.formatContext->probesize, 65536);
    EXPECT_GE(demuxer.bestVideo, 0);
    EXPECT_GE(demuxer.bestAudio, 0);
}

// FFmpeg leaves these AVI tags without a codec; the demuxer names them so they decode.
TEST_F(MCDeMuxerBaseTest, TaggedVideoWithoutCodecIdIsIdentified) {
    for (const char* tag : {"X265", "x265"}) {
        SCOPED_TRACE(tag);
        ClipSpec spec = ShortClip();
        spec.seconds = 0.5;
        spec.audio = false;
        spec.videoCodec = "libx265";
        spec.extraArgs = {"-tag:v", tag, "-x265-params", "log-level=error"};
        const fs::path clip = Clip(std::string("tagged-") + tag + ".avi", spec);
        MCDeMuxerBase demuxer;
        ASSERT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), 0) << demuxer.error.message;
        ASSERT_GE(demuxer.bestVideo, 0);
        const AVCodecParameters* par = demuxer.formatContext->streams[demuxer.bestVideo]->codecpar;
        EXPECT_EQ(par->codec_id, AV_CODEC_ID_HEVC);
        EXPECT_EQ(par->width, 160);
    }
}

TEST_F(MCDeMuxerBaseTest, ClearedOutsideFlagInterruptsTheOpen) {
    const fs::path clip = Clip("clip.mp4", ShortClip());
    const std::atomic<bool> keepRunning{false};
    MCDeMuxerBase demuxer;
    demuxer.keepRunning = &keepRunning;
    EXPECT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), AVERROR_EXIT);
    EXPECT_EQ(demuxer.error.message, "接收到退出请求");
    EXPECT_EQ(demuxer.error.function, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_EQ(demuxer.formatContext, nullptr);

    MCDeMuxerBase aborted;
    aborted.Abort();
    EXPECT_EQ(aborted.InitDeMuxer(clip.string(), nullptr), AVERROR_EXIT);
}

TEST_F(MCDeMuxerBaseTest, PacketsRunToEndOfFileWithoutAnErrorRecord) {
    const fs::path clip = Clip("clip.mkv", ShortClip());
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), 0);
    ScopedPacket packet(av_packet_alloc());
    int packets = 0;
    int ret = 0;
    while ((ret = demuxer.GetStreamPacket(packet.get())) == 0) {
        EXPECT_NE(packet->pts, AV_NOPTS_VALUE);
        ++packets;
    }
    EXPECT_EQ(ret, AVERROR_EOF);
    EXPECT_GT(packets, 25);
    EXPECT_EQ(demuxer.error.code, AVERROR_EOF);
    EXPECT_FALSE(demuxer.error.HasError());

    ASSERT_EQ(demuxer.SeekStream(-1, 0, true), 0);
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    demuxer.DiscardStream(demuxer.bestAudio);
    demuxer.DiscardStream(99);  // out of range: ignored
    EXPECT_EQ(demuxer.formatContext->streams[demuxer.bestAudio]->discard, AVDISCARD_ALL);
}

// Transport streams jump in time, so a seek "to the start" goes to the container's start time
// whatever target it names.
TEST_F(MCDeMuxerBaseTest, SeekToStartOfTransportStreamGoesToItsStartTime) {
    ClipSpec spec = ShortClip();
    spec.seconds = 2.0;
    spec.audio = false;
    const fs::path clip = Clip("clip.ts", spec);
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), 0);
    ScopedPacket packet(av_packet_alloc());
    for (int i = 0; i < 30; ++i) ASSERT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    const int64_t later = demuxer.formatContext->start_time + 1500000;
    ASSERT_EQ(demuxer.SeekStream(-1, later, true), 0) << demuxer.error.message;
    ASSERT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    const AVStream* video = demuxer.formatContext->streams[packet->stream_index];
    // The first packet (its pts a frame or two behind the start for B-frame delay), not the
    // target 1.5 s further on.
    EXPECT_NEAR(av_rescale_q(packet->pts, video->time_base, AV_TIME_BASE_Q),
                demuxer.formatContext->start_time, 100000);
}

TEST_F(MCDeMuxerBaseTest, UnopenedDemuxerHandsOutEmptyPackets) {
    MCDeMuxerBase demuxer;
    ScopedPacket packet(av_packet_alloc());
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    EXPECT_EQ(packet->size, 0);
    EXPECT_EQ(demuxer.GetAttachedPic(packet.get()), 0);
    EXPECT_EQ(packet->size, 0);
    EXPECT_EQ(demuxer.SeekStream(-1, 0, true), AVERROR(EINVAL));
    EXPECT_EQ(demuxer.error.function, "MCDeMuxerBase::SeekStream");
    EXPECT_EQ(demuxer.InitDeMuxer("", nullptr), AVERROR(EINVAL));
    EXPECT_EQ(demuxer.error.message, "无效参数");
}

TEST_F(MCDeMuxerBaseTest, CoverPictureIsHandedOutAsItsPacket) {
    const fs::path clip = PathIn("covered.mp4");
    ASSERT_TRUE(media_fixtures::MakeCoverClip(clip));
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), 0) << demuxer.error.message;
    ScopedPacket packet(av_packet_alloc());
    ASSERT_EQ(demuxer.GetAttachedPic(packet.get()), 0);
    ASSERT_GT(packet->size, 8);
    const AVStream* stream = demuxer.formatContext->streams[packet->stream_index];
    EXPECT_TRUE(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
    EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_PNG);
    EXPECT_EQ(std::memcmp(packet->data, "\x89PNG", 4), 0);

    MCDeMuxerBase plain;
    ASSERT_EQ(plain.InitDeMuxer(Clip("plain.mp4", ShortClip()).string(), nullptr), 0);
    EXPECT_EQ(plain.GetAttachedPic(packet.get()), 0);
    EXPECT_EQ(packet->size, 0);
}

// Each bad or oddly named input opens or fails with its record; none is ever written.
TEST_F(MCDeMuxerBaseTest, BadAndOddInputsOpenOrFailWithTheirRecord) {
    const fs::path good = Clip("good.mp4", ShortClip());
    const std::string goodBytes = testing_support::TempDir::ReadFile(good);
    std::error_code ec;
    fs::create_directory(PathIn("folder.mp4"), ec);
    std::ofstream(PathIn("empty.mp4")).close();
    {
        std::ofstream text(PathIn("text.mp4"));
        text << "this is not a video, just some words\n";
    }
    {
        std::ofstream cut(PathIn("truncated.mp4"), std::ios::binary);
        cut.write(goodBytes.data(), static_cast<std::streamsize>(goodBytes.size() / 3));
    }
    for (const char* name : {"with space.mp4", "quote's \"x\".mp4", "100%d.mp4", "a:b.mp4",
                             "视频 测试.mp4", "file:x.mp4"})
        fs::copy_file(good, PathIn(name));

    const struct {
        const char* name;
        bool opens;
        const char* message;  // expected message of a failure
    } kCases[] = {
        {"missing.mp4", false, "未找到对应文件或文件夹"},
        {"missing.ts", false, "未找到对应文件或文件夹"},
        {"empty.mp4", false, "检测到无效数据输入(检测输入文件)"},
        {"truncated.mp4", false, "检测到无效数据输入(检测输入文件)"},
        {"text.mp4", false, "检测到无效数据输入(检测输入文件)"},
        {"folder.mp4", false, "是一个文件夹"},
        {"with space.mp4", true, nullptr},
        {"quote's \"x\".mp4", true, nullptr},
        {"100%d.mp4", true, nullptr},
        {"a:b.mp4", true, nullptr},
        {"file:x.mp4", true, nullptr},
        {"视频 测试.mp4", true, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = PathIn(c.name);
        const bool existed = fs::exists(file);
        const std::string before = existed && fs::is_regular_file(file)
                                       ? testing_support::TempDir::ReadFile(file)
                                       : std::string();
        MCDeMuxerBase demuxer;
        const int ret = demuxer.InitDeMuxer(file.string(), nullptr);
        if (c.opens) {
            EXPECT_EQ(ret, 0) << demuxer.error.message;
            EXPECT_GE(demuxer.bestVideo, 0);
            EXPECT_FALSE(demuxer.error.HasError());
        } else {
            EXPECT_LT(ret, 0);
            EXPECT_EQ(demuxer.error.code, ret);
            EXPECT_EQ(demuxer.error.function, "MCDeMuxerBase::InitDeMuxer");
            EXPECT_TRUE(demuxer.error.HasError());
            EXPECT_EQ(demuxer.error.message, c.message);
            EXPECT_EQ(demuxer.formatContext, nullptr);
        }
        EXPECT_EQ(fs::exists(file), existed);
        if (existed && fs::is_regular_file(file)) {
            EXPECT_EQ(testing_support::TempDir::ReadFile(file), before);
        }
    }
}

// A name with a picture's extension and a pattern's characters opens the file it names by what
// its bytes are, as any other name does: it is not read as a sequence of pictures.
TEST_F(MCDeMuxerBaseTest, NamesThatReadAsPicturePatternsOpenByTheirBytes) {
    ClipSpec spec = ShortClip();
    spec.audio = false;
    const fs::path gif = Clip("anim.gif", spec);
    const fs::path mp4 = Clip("clip.mp4", ShortClip());
    const struct {
        const char* name;
        const fs::path* source;
        const char* format;
    } kCases[] = {
        {"frame*.png", &mp4, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"frame?.jpg", &mp4, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"frame{1}.bmp", &mp4, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"frame*.gif", &gif, "gif"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(*c.source, PathIn(c.name));
        MCDeMuxerBase demuxer;
        EXPECT_EQ(demuxer.InitDeMuxer(PathIn(c.name).string(), nullptr), 0) << demuxer.error.message;
        EXPECT_EQ(FormatName(demuxer), c.format);
        EXPECT_GE(demuxer.bestVideo, 0);
    }
}

// A relative name with ':' must not be taken for a protocol.
TEST_F(MCDeMuxerBaseTest, RelativeNameWithColonIsALocalFile) {
    Clip("x:clip.mp4", ShortClip());
    const fs::path oldCwd = fs::current_path();
    fs::current_path(Dir());
    MCDeMuxerBase demuxer;
    const int ret = demuxer.InitDeMuxer("x:clip.mp4", nullptr);
    fs::current_path(oldCwd);
    EXPECT_EQ(ret, 0) << demuxer.error.message;
}

// A file named like a video that only names other files (a playlist, a list) is refused before
// its demuxer opens any of them, whatever FFmpeg could read through it.
TEST_F(MCDeMuxerBaseTest, ListsOfOtherFilesAreRefusedWhateverTheirName) {
    for (const char* kind : {"hls", "concat"}) {
        SCOPED_TRACE(kind);
        const fs::path folder = PathIn(kind);
        fs::create_directories(folder);
        const fs::path list = folder / "holiday.mp4";
        ASSERT_TRUE(media_fixtures::MakeSegmentList(list, kind));
        MCDeMuxerBase demuxer;
        EXPECT_EQ(demuxer.InitDeMuxer(list.string(), nullptr), AVERROR_DEMUXER_NOT_FOUND) << FormatName(demuxer);
        EXPECT_EQ(demuxer.formatContext, nullptr);
        EXPECT_EQ(demuxer.error.function, "MCDeMuxerBase::InitDeMuxer");
        EXPECT_TRUE(demuxer.error.HasError());
    }
    for (const char* name : {"hls", "concat", "dash", "imf", "sdp", "rtsp", "rtp"})
        EXPECT_TRUE(MCDeMuxerBase::IsIndirectFormat(name)) << name;
    for (const char* name : {"mov,mp4,m4a,3gp,3g2,mj2", "mpegts", "matroska,webm", "gif", "image2"})
        EXPECT_FALSE(MCDeMuxerBase::IsIndirectFormat(name)) << name;
    EXPECT_FALSE(MCDeMuxerBase::IsIndirectFormat(nullptr));
}

// A FIFO named like a video is refused without waiting for a writer, as is one that a playlist
// names (the playlist goes first).
TEST_F(MCDeMuxerBaseTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    for (const char* name : {"pipe.mp4", "pipe.ts"}) {
        SCOPED_TRACE(name);
        MCDeMuxerBase demuxer;
        int ret = 0;
        EXPECT_TRUE(media_fixtures::ReturnsWithoutAWriter(PathIn(name), [&] {
            ret = demuxer.InitDeMuxer(PathIn(name).string(), nullptr);
        }));
        EXPECT_EQ(ret, AVERROR(ENXIO));
        EXPECT_EQ(demuxer.formatContext, nullptr);
    }
}

// ShortClip() of `seconds` with the codecs named.
ClipSpec CodecClip(double seconds, const char* video, const char* audio) {
    ClipSpec spec = ShortClip();
    spec.seconds = seconds;
    spec.videoCodec = video;
    spec.audioCodec = audio;
    return spec;
}

// `bytes` with the little-endian 64-bit `value` at `at`.
std::string WithLe64(std::string bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = char(value >> (8 * i));
    return bytes;
}

uint64_t GetLe64(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// An ASF header's first object at offset 30, where the header's own 30 bytes end.
constexpr size_t kAsfFirstObject = 30;

// `asf` with a header extension object of 46 bytes inserted as the header's first object,
// `size` long as it states. FFmpeg reads the objects that follow as inside it.
std::string WithAsfExtension(std::string asf, uint64_t size) {
    std::string extension(46, '\0');
    const uint8_t guid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const uint8_t reserved[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    std::memcpy(extension.data(), guid, 16);
    extension = WithLe64(extension, 16, size);
    std::memcpy(extension.data() + 24, reserved, 16);
    extension[40] = 6;
    asf.insert(kAsfFirstObject, extension);
    return asf;
}

// The ASF header's own walk over its objects ends whatever sizes they state: none (0), past the
// header and the file, wrapping round to an earlier object or to the file's start. FFmpeg opens
// each of these files or refuses it; either way the open answers.
TEST_F(MCDeMuxerBaseTest, AsfHeaderObjectsOfAnySizeLetTheOpenAnswer) {
    const std::string asf = testing_support::TempDir::ReadFile(Clip("made.wmv", CodecClip(4, "wmv2", "wmav2")));
    ASSERT_GT(asf.size(), 100u);
    const uint64_t headerEnd = GetLe64(asf, 16);  // where the data object starts
    ASSERT_LT(headerEnd, asf.size());
    const uint64_t kLast = ~uint64_t(0);
    // The inserted extension object reaches the data object, whose size leads back to it.
    const uint64_t reach = 46 + headerEnd - kAsfFirstObject;
    media_fixtures::ExpectEachOpenAnswers(Dir(), {
        {"data object wraps back to the first object",
         WithLe64(WithLe64(WithAsfExtension(asf, reach), 16, kLast), headerEnd + 46 + 16, uint64_t(0) - reach)},
        {"data object wraps back to the file's start",
         WithLe64(WithLe64(asf, 16, kLast), headerEnd + 16, uint64_t(0) - headerEnd)},
        {"first object of size 0", WithLe64(asf, kAsfFirstObject + 16, 0)},
        {"extension of size 0 in an endless header", WithLe64(WithAsfExtension(asf, 0), 16, kLast)},
        {"first object past the end", WithLe64(asf, kAsfFirstObject + 16, uint64_t(1) << 62)},
        {"extension one byte short of wrapping", WithLe64(WithAsfExtension(asf, kLast - kAsfFirstObject), 16, kLast)},
        {"header of size 0", WithLe64(asf, 16, 0)},
        {"header past the end", WithLe64(asf, 16, uint64_t(1) << 62)},
    }, ".wmv");
}

// An AVI's header count is taken as its length whatever the counts and sizes its header states:
// none (0), more pictures than the data holds, counts that wrap as signed numbers, lists of size
// 0 or past the end. Each open answers.
TEST_F(MCDeMuxerBaseTest, AviHeaderCountsOfAnySizeLetTheOpenAnswer) {
    const std::string avi = testing_support::TempDir::ReadFile(Clip("made.avi", CodecClip(2, "mpeg4", "libmp3lame")));
    const size_t header = avi.find("avih");
    const size_t stream = avi.find("strh");
    const size_t movie = avi.find("movi");
    ASSERT_TRUE(avi.compare(12, 4, "LIST") == 0 && header != std::string::npos && stream != std::string::npos &&
                movie != std::string::npos);
    const auto put32 = [&](size_t at, uint32_t value) {
        std::string bytes = avi;
        for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
        return bytes;
    };
    const size_t pictureCount = stream + 8 + 32;  // the first stream's length, in pictures
    media_fixtures::ExpectEachOpenAnswers(Dir(), {
        {"no pictures", put32(pictureCount, 0)},
        {"more pictures than the data", put32(pictureCount, 1u << 29)},
        {"a count that wraps", put32(pictureCount, 0xFFFFFFFFu)},
        {"a count just under the sign", put32(pictureCount, 0x7FFFFFFFu)},
        {"header's total wraps", put32(header + 8 + 16, 0xFFFFFFFFu)},
        {"header list of size 0", put32(16, 0)},
        {"header list past the end", put32(16, 0xFFFFFFFFu)},
        {"data list of size 0", put32(movie - 4, 0)},
        {"data list past the end", put32(movie - 4, 0xFFFFFFF0u)},
    }, ".avi");
}

}  // namespace
