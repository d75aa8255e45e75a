/*
 * Sets up the muxer for many file names and checks how it adapts codecs, time bases and audio
 * formats to each container, and how it records failures. InitOutputFmt picks the container,
 * AddStream fits the caller's parameters and copies them into a new stream, and WriteHead and
 * WriteTrailer then produce the file. Calls made out of that order must fail with an invalid
 * argument error. The fitted values are written back through the pointers given to AddStream, so
 * the tests check the caller's copies as well as the stream.
 */
#include "MCMuxerBase.h"

#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "TempDir.h"

namespace {

using media_fixtures::MediaFixture;
namespace fs = std::filesystem;

// The FFmpeg function takes the address of a pointer and sets it to null. The deleter's by-value
// parameter gives it a local copy to clear.
struct ParFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ScopedPar = std::unique_ptr<AVCodecParameters, ParFree>;

ScopedPar VideoParameters(AVCodecID codec = AV_CODEC_ID_H264) {
    ScopedPar par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = codec;
    par->width = 160;
    par->height = 120;
    par->format = AV_PIX_FMT_YUV420P;
    return par;
}

ScopedPar AudioParameters(AVCodecID codec, int sampleRate, int channels) {
    ScopedPar par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = codec;
    par->sample_rate = sampleRate;
    par->format = AV_SAMPLE_FMT_FLTP;
    // Fills in FFmpeg's usual layout for the channel count, for example stereo for 2.
    av_channel_layout_default(&par->ch_layout, channels);
    return par;
}

// What the linked FFmpeg itself gives for a container, split as the muxer splits subtitles.
struct Defaults {
    AVCodecID video, audio, text, bitmap;
};
// The file name must have an extension that FFmpeg knows, since the guessed format is used without
// a null check.
Defaults FfmpegDefaults(const char* fileName) {
    const AVOutputFormat* format = av_guess_format(nullptr, fileName, nullptr);
    Defaults d{format->video_codec, format->audio_codec, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE};
    if (format->subtitle_codec != AV_CODEC_ID_NONE) {
        // FFmpeg has one default subtitle codec per container. Its descriptor tells whether it is
        // text or bitmap, and the other kind stays NONE.
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(format->subtitle_codec);
        (descriptor->props & AV_CODEC_PROP_TEXT_SUB ? d.text : d.bitmap) = format->subtitle_codec;
    }
    return d;
}

class MCMuxerBaseTest : public MediaFixture {};

TEST_F(MCMuxerBaseTest, DefaultCodecsFollowTheContainerTablesOverFfmpeg) {
    // Minus one is used because AV_CODEC_ID_NONE is itself a valid answer, meaning that the
    // container has no default of that kind.
    constexpr AVCodecID kFfmpeg = static_cast<AVCodecID>(-1);  // the linked FFmpeg's default
    const struct {
        const char* file;
        AVCodecID video, audio, text, bitmap;
    } kCases[] = {
        {"o.avi", AV_CODEC_ID_H264, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.flv", AV_CODEC_ID_H264, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.wtv", AV_CODEC_ID_H264, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.rm", AV_CODEC_ID_RV20, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.webm", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT, kFfmpeg},
        {"o.ogv", AV_CODEC_ID_VP8, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.wmv", AV_CODEC_ID_MPEG4, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.ts", AV_CODEC_ID_H264, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.mkv", kFfmpeg, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
        {"o.mp4", kFfmpeg, kFfmpeg, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
        {"o.mov", kFfmpeg, kFfmpeg, AV_CODEC_ID_MOV_TEXT, kFfmpeg},
        {"o.3gp", kFfmpeg, kFfmpeg, AV_CODEC_ID_MOV_TEXT, kFfmpeg},
        {"o.mp3", kFfmpeg, kFfmpeg, kFfmpeg, kFfmpeg},
        {"o.gif", kFfmpeg, kFfmpeg, kFfmpeg, kFfmpeg},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        MCMuxerBase muxer;
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(c.file).string(), nullptr), 0);
        // Asking the library at run time keeps the unlisted defaults correct for whichever FFmpeg
        // build is linked.
        const Defaults ffmpeg = FfmpegDefaults(c.file);
        AVCodecID video, audio, text, bitmap;
        muxer.GetDefaultCodecs(video, audio, text, bitmap);
        EXPECT_EQ(video, c.video == kFfmpeg ? ffmpeg.video : c.video);
        EXPECT_EQ(audio, c.audio == kFfmpeg ? ffmpeg.audio : c.audio);
        EXPECT_EQ(text, c.text == kFfmpeg ? ffmpeg.text : c.text);
        EXPECT_EQ(bitmap, c.bitmap == kFfmpeg ? ffmpeg.bitmap : c.bitmap);
    }
    // Facts of Debian's FFmpeg the tables rely on.
    EXPECT_EQ(FfmpegDefaults("o.mp4").video, AV_CODEC_ID_H264);
    EXPECT_EQ(FfmpegDefaults("o.mp4").audio, AV_CODEC_ID_AAC);

    MCMuxerBase unopened;
    // The variables start as H264 to show that the call overwrites them even when no container is
    // set. NONE is zero, so the OR is zero only if all four were cleared.
    AVCodecID video = AV_CODEC_ID_H264, audio = video, text = video, bitmap = video;
    unopened.GetDefaultCodecs(video, audio, text, bitmap);
    EXPECT_EQ(video | audio | text | bitmap, AV_CODEC_ID_NONE);
}

TEST_F(MCMuxerBaseTest, VideoFrameRatesAreFittedToMxfAndGif) {
    // In MXF 25 becomes 30, while 50 and 120 become 60, and an unknown rate becomes 30. GIF stores
    // delays in hundredths of a second, so 120 is capped at 100; 25 passes, and an unknown rate
    // stays 0/1. MP4 takes 120 as it is.
    const struct {
        const char* file;
        int rate;
        AVRational want;
    } kCases[] = {
        {"o.mxf", 25, {1, 30}},  {"o.mxf", 50, {1, 60}},   {"o.mxf", 120, {1, 60}},
        {"o.mxf", 0, {1, 30}},   {"o.gif", 120, {1, 100}}, {"o.gif", 25, {1, 25}},
        {"o.gif", 0, {0, 1}},    {"o.mp4", 120, {1, 120}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.rate));
        MCMuxerBase muxer;
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(c.file).string(), nullptr), 0);
        ScopedPar par = VideoParameters();
        // Rate 0 stands for unknown and is passed as 0/1, which also avoids a zero denominator.
        AVRational timeBase = c.rate ? AVRational{1, c.rate} : AVRational{0, 1};
        ASSERT_EQ(muxer.AddStream(par.get(), &timeBase), 0) << muxer.error.message;
        EXPECT_EQ(timeBase.num, c.want.num);
        EXPECT_EQ(timeBase.den, c.want.den);
        // The stream must get the same fitted time base as the caller, or timestamps would be read
        // on the wrong scale.
        EXPECT_EQ(av_cmp_q(muxer.formatContext->streams[0]->time_base, c.want), 0);
    }
}

TEST_F(MCMuxerBaseTest, VideoIntoAudioContainersBecomesTheCoverPicture) {
    // FFmpeg writes wma and wmv with the same ASF muxer, so the extension has to tell the audio
    // file from the video file. A format named explicitly wins over the extension: o.wma written
    // as mp4 holds normal video.
    const struct {
        const char* file;
        const char* format;
        bool cover;
    } kCases[] = {
        {"o.mp3", nullptr, true},  {"o.flac", nullptr, true}, {"o.wma", nullptr, true},
        {"o.wmv", nullptr, false}, {"o.mp4", nullptr, false}, {"o.wma", "mp4", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + (c.format ? c.format : ""));
        MCMuxerBase muxer;
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(c.file).string(), c.format), 0);
        ScopedPar par = VideoParameters(AV_CODEC_ID_MJPEG);
        AVRational timeBase{1, 25};
        ASSERT_EQ(muxer.AddStream(par.get(), &timeBase), 0);
        const bool cover = muxer.formatContext->streams[0]->disposition & AV_DISPOSITION_ATTACHED_PIC;
        EXPECT_EQ(cover, c.cover);
    }
}

TEST_F(MCMuxerBaseTest, AudioRatesAndChannelsAreFittedToFlvMxfAndWtv) {
    // FLV keeps 11025 and 22050 but turns 8000 and 48000 into 44100, with at most two channels.
    // MXF goes to 48000. WTV raises 22050 to 44100 but keeps 48000 with six channels, and MP4
    // changes nothing.
    const struct {
        const char* file;
        int rate, channels;
        int wantRate, wantChannels;
    } kCases[] = {
        {"o.flv", 48000, 6, 44100, 2}, {"o.flv", 22050, 1, 22050, 1}, {"o.flv", 11025, 2, 11025, 2},
        {"o.flv", 8000, 2, 44100, 2},  {"o.swf", 32000, 3, 44100, 2}, {"o.mxf", 44100, 2, 48000, 2},
        {"o.wtv", 22050, 2, 44100, 2}, {"o.wtv", 48000, 6, 48000, 6}, {"o.mp4", 8000, 6, 8000, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.rate));
        MCMuxerBase muxer;
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(c.file).string(), nullptr), 0);
        ScopedPar par = AudioParameters(AV_CODEC_ID_AAC, c.rate, c.channels);
        AVRational timeBase{1, c.rate};
        ASSERT_EQ(muxer.AddStream(par.get(), &timeBase), 0);
        // The caller's own parameters are changed, so an encoder set up from them afterwards
        // matches the stream.
        EXPECT_EQ(par->sample_rate, c.wantRate);
        EXPECT_EQ(par->ch_layout.nb_channels, c.wantChannels);
        EXPECT_EQ(muxer.formatContext->streams[0]->codecpar->sample_rate, c.wantRate);
    }
}

TEST_F(MCMuxerBaseTest, Mp3OutputCarriesAnId3v23Tag) {
    const fs::path file = PathIn("tagged.mp3");
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(file.string(), nullptr), 0);
    ScopedPar par = AudioParameters(AV_CODEC_ID_MP3, 44100, 2);
    AVRational timeBase{1, 44100};
    ASSERT_EQ(muxer.AddStream(par.get(), &timeBase), 0);
    // No packet is written: the header and the trailer alone must already put the tag into the
    // file.
    ASSERT_EQ(muxer.WriteHead(nullptr), 0) << muxer.error.message;
    ASSERT_EQ(muxer.WriteTrailer(), 0);
    const std::string bytes = testing_support::TempDir::ReadFile(file);
    ASSERT_GE(bytes.size(), 4u);
    // The tag starts with the letters ID3 followed by the major version as a raw byte, 3. The
    // explicit length compares exactly four bytes.
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
}

TEST_F(MCMuxerBaseTest, PacketsAbove1GiBAreRefusedForLackOfSpace) {
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(PathIn("o.mkv").string(), nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    // One byte more than 1024 * 1024 * 1024, the smallest size that goes over the limit.
    packet->size = 1073741825;  // no data: the size alone must refuse it
    EXPECT_EQ(muxer.WritePacket(packet), AVERROR(ENOSPC));
    EXPECT_EQ(muxer.error.message, "硬件(磁盘)存储空间不足");
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::WritePacket");
    // The refused packet comes back emptied, but the structure still belongs to the caller and is
    // freed below.
    EXPECT_EQ(packet->size, 0);
    av_packet_free(&packet);
}

TEST_F(MCMuxerBaseTest, UnwritableDestinationsFailInWriteHead) {
    // The temporary stream is closed at the end of this statement, so the byte is on disk before
    // the path is used as a folder.
    std::ofstream(PathIn("plain-file")).put('x');
    const struct {
        const char* relative;
        const char* message;
    } kCases[] = {
        {"no-such-folder/out.mp4", "未找到对应文件或文件夹"},
        {"plain-file/out.mp4", "不是一个文件夹"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relative);
        MCMuxerBase muxer;
        // Choosing a format does not touch the disk, so a bad folder goes unnoticed here and in
        // AddStream, and shows only when the header is written.
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(c.relative).string(), nullptr), 0);
        ScopedPar par = VideoParameters();
        AVRational timeBase{1, 25};
        ASSERT_EQ(muxer.AddStream(par.get(), &timeBase), 0);
        EXPECT_LT(muxer.WriteHead(nullptr), 0);
        EXPECT_EQ(muxer.error.function, "MCMuxerBase::WriteHead");
        EXPECT_EQ(muxer.error.message, c.message);
    }
    // A failed attempt must leave the disk as it was: no folder is created and the plain file
    // keeps its single byte.
    EXPECT_FALSE(fs::exists(PathIn("no-such-folder")));
    EXPECT_EQ(testing_support::TempDir::ReadFile(PathIn("plain-file")), "x");
}

TEST_F(MCMuxerBaseTest, BadArgumentsAreRecordedUnderTheirMethod) {
    // The same muxer goes through every failure, so each check also shows that the newer error
    // replaces the record before it.
    MCMuxerBase muxer;
    EXPECT_EQ(muxer.InitOutputFmt("", nullptr), AVERROR(EINVAL));
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::InitOutputFmt");
    EXPECT_LT(muxer.InitOutputFmt(PathIn("o.unknownext").string(), nullptr), 0);
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::InitOutputFmt");
    EXPECT_LT(muxer.InitOutputFmt(PathIn("o.mp4").string(), "nosuchformat"), 0);
    // No half-built context may remain after a failed setup. The calls that follow rely on this to
    // be refused for want of a container.
    EXPECT_EQ(muxer.formatContext, nullptr);

    EXPECT_EQ(muxer.AddStream(nullptr, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::AddStream");
    EXPECT_EQ(muxer.WriteHead(nullptr), AVERROR(EINVAL));
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::WriteHead");
    EXPECT_EQ(muxer.WriteTrailer(), AVERROR(EINVAL));
    EXPECT_EQ(muxer.error.function, "MCMuxerBase::WriteTrailer");
    EXPECT_EQ(muxer.error.message, "无效参数");
}

// A destination with ':' in a relative name is a local file, not a protocol.
TEST_F(MCMuxerBaseTest, RelativeDestinationWithColonIsALocalFile) {
    const fs::path oldCwd = fs::current_path();
    // The name must be relative for its prefix to look like a protocol, so the working directory
    // of the whole process is changed for a while.
    fs::current_path(Dir());
    MCMuxerBase muxer;
    int ret = muxer.InitOutputFmt("http:out.mkv", nullptr);
    ScopedPar par = VideoParameters(AV_CODEC_ID_MPEG4);
    AVRational timeBase{1, 25};
    // Results are collected in ret instead of asserted, because an early return would leave the
    // process in the temporary folder. Each step runs only if the one before succeeded.
    if (ret == 0) ret = muxer.AddStream(par.get(), &timeBase) < 0 ? -1 : muxer.WriteHead(nullptr);
    if (ret == 0) ret = muxer.WriteTrailer();
    // Restored before the first check, so that a failure here cannot affect later tests.
    fs::current_path(oldCwd);
    EXPECT_EQ(ret, 0) << muxer.error.function << " " << muxer.error.message;
    EXPECT_TRUE(fs::exists(PathIn("http:out.mkv")));
}

}  // namespace
