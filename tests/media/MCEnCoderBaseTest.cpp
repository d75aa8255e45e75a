/*
 * Tests MCEnCoderBase at two depths. Some tests build an AVCodecContext themselves, run
 * ConfigureCodecContext on it with an options dictionary and read back what it changed, without
 * opening an encoder. Others follow the full order of calls: InitEnCoder with codec parameters,
 * SendFrame for a frame or subtitle, then EnCodeFrame until it returns nonzero, with a SendFrame
 * of two nulls to drain. The encoders are the real FFmpeg ones, so the expectations also depend on
 * which of them the linked library contains. The free functions for frame rates, sample rates and
 * channel counts are called directly.
 */
#include "MCEnCoderBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AvPointers.h"
#include "EncoderTestSupport.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace encoder_test;

namespace {

using av_pointers::FramePtr;
using av_pointers::PacketPtr;

// Makes a mid-grey 4:2:0 frame that owns its buffer. The pts counts in the time base given to
// InitEnCoder, so with 1/25 a pts of 5 means 200 ms. Halving the height for the chroma planes
// expects an even height.
FramePtr VideoFrame(int width, int height, int64_t pts)
{
    FramePtr f(av_frame_alloc());
    // Format and size come before av_frame_get_buffer, which works out the planes and line sizes
    // from them.
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f.get(), 0);
    // Whole lines are filled, padding included. At 64x64 the luma plane gets linesize * 64 bytes
    // and each chroma plane linesize * 32.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(f->data[plane], 128, f->linesize[plane] * (plane ? height / 2 : height));
    f->pts = pts;
    return f;
}

// A 8x8 bitmap subtitle with four colours, as a decoder hands it over.
AVSubtitle BitmapSubtitle(int64_t ptsUs, uint32_t startMs, uint32_t endMs)
{
    AVSubtitle s = {};
    // The pts is in microseconds, while the two display times are milliseconds counted from it. A
    // pts of 0 with 2000 and 5000 is therefore visible from 2 s to 5 s.
    s.pts = ptsUs;
    s.start_display_time = startMs;
    s.end_display_time = endMs;
    // The rectangle, its planes and the pointer array all come from FFmpeg's allocator, because
    // avsubtitle_free releases them with av_free. Memory from new or malloc would not match.
    auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = 16;
    rect->y = 16;
    rect->w = 8;
    rect->h = 8;
    rect->nb_colors = 4;
    rect->linesize[0] = 8;
    // One byte per pixel, eight lines of eight bytes, and each byte is an index into the palette
    // in data[1].
    rect->data[0] = static_cast<uint8_t*>(av_mallocz(64));
    // The width is a multiple of four, so every line repeats 0 1 2 3 0 1 2 3 and all four colours
    // are in use.
    for (int i = 0; i < 64; ++i)
        rect->data[0][i] = static_cast<uint8_t>(i % 4);
    // Four entries of four bytes, each a native-endian 0xAARRGGBB value: transparent, then opaque
    // white, black and red.
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 4));
    const uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFFF0000};
    std::memcpy(rect->data[1], palette, sizeof(palette));
    s.rects = static_cast<AVSubtitleRect**>(av_malloc(sizeof(AVSubtitleRect*)));
    s.rects[0] = rect;
    s.num_rects = 1;
    return s;
}

// Holds values rather than packets, since EncodeSubtitle reuses a single AVPacket for everything
// it reads.
struct SubtitlePacket {
    int64_t pts;
    int64_t duration;
    int size;
};

// Sends one subtitle and collects every packet the encoder makes from it.
std::vector<SubtitlePacket> EncodeSubtitle(MCEnCoderBase& encoder, AVSubtitle subtitle)
{
    // The parameter is a shallow copy, so it shares its rectangles with the caller's record.
    // SendFrame takes them over and clears only this copy. Callers therefore pass a freshly built
    // BitmapSubtitle and must not free or reuse it afterwards.
    EXPECT_EQ(encoder.SendFrame(nullptr, &subtitle), 0);
    EXPECT_EQ(subtitle.num_rects, 0u) << "the caller's record is cleared";
    std::vector<SubtitlePacket> packets;
    PacketPtr packet(av_packet_alloc());
    // Any nonzero result ends the loop, a real error as well as EAGAIN. The callers tell these
    // apart through the number of packets and GetError.
    while (encoder.EnCodeFrame(packet.get()) == 0) {
        EXPECT_EQ(packet->dts, packet->pts);
        packets.push_back({packet->pts, packet->duration, packet->size});
    }
    return packets;
}

// The wanted intervals match 1 GiB divided by the size of one raw frame, rounded down and capped
// at 250. A 3840x2160 4:2:0 frame takes 12441600 bytes, and 1073741824 / 12441600 gives 86; the
// same size in 4:4:4 takes twice as much and gives 43. For 1920x1080 the quotient is 345, so the
// cap applies. Without a known size there is nothing to divide by and 60 is used.
TEST(MCEnCoderBaseTest, KeyFrameIntervalFollowsPictureSize)
{
    const struct {
        int width, height;
        AVPixelFormat format;
        int want;
    } kCases[] = {
        {1920, 1080, AV_PIX_FMT_YUV420P, 250},
        {3840, 2160, AV_PIX_FMT_YUV420P, 86},
        {7680, 4320, AV_PIX_FMT_YUV420P, 21},
        {3840, 2160, AV_PIX_FMT_YUV444P, 43},
        {64, 64, AV_PIX_FMT_YUV420P, 250},
        {0, 0, AV_PIX_FMT_NONE, 60}, // no size known
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ContextPtr context = NewVideoContext("libx264", c.width, c.height, c.format, {1, 25});
        MCEnCoderBase encoder;
        Options options;
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_EQ(context->gop_size, c.want);
    }
}

// The derived rate equals 12 bits for each pixel of one frame: 1280 * 720 * 12 = 11059200. A rate
// the caller has set is left alone, which the second context shows with 500000.
TEST(MCEnCoderBaseTest, ZeroVideoBitRateComesFromPictureSize)
{
    MCEnCoderBase encoder;
    Options options;
    ContextPtr context = NewVideoContext("libx264", 1280, 720, AV_PIX_FMT_YUV420P, {1, 25});
    encoder.ConfigureCodecContext(context.get(), &options.dict);
    EXPECT_EQ(context->bit_rate, 11059200);

    ContextPtr given = NewVideoContext("libx264", 1280, 720, AV_PIX_FMT_YUV420P, {1, 25});
    given->bit_rate = 500000;
    encoder.ConfigureCodecContext(given.get(), &options.dict);
    EXPECT_EQ(given->bit_rate, 500000);
}

// The frame rate is the inverse of the given time base, and both must end up as inverses of each
// other. A rate below 24 is first raised to 24, so 1/15 gives 24/1. A plain lookup of a low rate
// would give 24000/1001 instead, as PickNearestFrameRateTable shows for 10.
TEST(MCEnCoderBaseTest, MpegFamilyTimeBaseAndNearestSupportedRate)
{
    const struct {
        const char* encoder;
        AVRational timeBase;
        AVRational wantRate;
    } kCases[] = {
        {"mpeg2video", {1, 15}, {24, 1}},           // below 24 per second
        {"mpeg2video", {1001, 30000}, {30000, 1001}}, // in the list
        {"mpeg2video", {1, 29}, {30000, 1001}},       // nearest of 25 and 29.97
        {"mpeg1video", {1, 10}, {24, 1}},
        {"mpeg1video", {1, 100}, {60, 1}},             // above every entry
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.encoder) + " 1/" + std::to_string(c.timeBase.den));
        ContextPtr context = NewVideoContext(c.encoder, 320, 240, AV_PIX_FMT_YUV420P, c.timeBase);
        MCEnCoderBase encoder;
        Options options;
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        // Compared as values, so 50/2 would count as equal to 25/1.
        EXPECT_EQ(av_cmp_q(context->framerate, c.wantRate), 0)
            << context->framerate.num << "/" << context->framerate.den;
        EXPECT_EQ(av_cmp_q(context->time_base, av_inv_q(c.wantRate)), 0);
    }
}

// Lists end with a 0/0 entry, as FFmpeg's own rate lists do. The result is the closest entry on
// either side: 29 is 4 above 25 but only about 0.97 below 30000/1001, so it takes the latter. With
// entries on one side only, the closest of those wins.
TEST(MCEnCoderBaseTest, PickNearestFrameRateTable)
{
    const AVRational kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                     {50, 1},       {60000, 1001}, {60, 1}, {0, 0}};
    const AVRational kTie[] = {{20, 1}, {30, 1}, {0, 0}};
    // A list that holds just the terminator yields 0/1, a zero rate with a valid denominator, and
    // not the terminator itself.
    const AVRational kEmpty[] = {{0, 0}};
    const struct {
        const AVRational* list;
        AVRational rate;
        AVRational want;
    } kCases[] = {
        {kMpegRates, {29, 1}, {30000, 1001}},
        {kMpegRates, {25, 1}, {25, 1}},
        {kMpegRates, {10, 1}, {24000, 1001}}, // only entries above
        {kMpegRates, {120, 1}, {60, 1}},      // only entries below
        {kTie, {25, 1}, {30, 1}},             // a tie takes the upper
        {kTie, {24, 1}, {20, 1}},
        {kEmpty, {25, 1}, {0, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
        const AVRational got = PickNearestFrameRate(c.rate, c.list);
        // Numerator and denominator are checked separately because av_cmp_q would accept an
        // unreduced fraction with the same value.
        EXPECT_EQ(got.num, c.want.num);
        EXPECT_EQ(got.den, c.want.den);
    }
}

// These encoders have no crf of their own, so it turns into a quantizer range and leaves the
// dictionary. The upper bound is crf - 2 in every row. The lower bound is crf - 15, except for
// libxvid, where it is crf - 12: crf 23 gives 8 to 21 in general and 11 to 21 for libxvid.
TEST(MCEnCoderBaseTest, CrfBecomesQualitySettingsOfOlderCodecs)
{
    const struct {
        const char* encoder;
        const char* crf;
        int qmin, qmax;
        bool crfStays;
    } kCases[] = {
        {"mpeg1video", "23", 8, 21, false},
        {"mpeg2video", "17", 2, 15, false},
        {"libxvid", "23", 11, 21, false},
        {"flv", "29", 14, 27, false},
        {"h263", "23", 8, 21, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.encoder) + " crf " + c.crf);
        ContextPtr context = NewVideoContext(c.encoder, 352, 288, AV_PIX_FMT_YUV420P, {1, 25});
        MCEnCoderBase encoder;
        Options options{{"crf", c.crf}};
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_EQ(context->qmin, c.qmin);
        EXPECT_EQ(context->qmax, c.qmax);
        EXPECT_EQ(options.Has("crf"), c.crfStays);
    }
}

// With a bit rate and no crf, the peak rate and the buffer size both take the value of the bit
// rate, here 800000, which is one second of video.
TEST(MCEnCoderBaseTest, MpegSettingsForConstantRate)
{
    ContextPtr context = NewVideoContext("mpeg2video", 352, 288, AV_PIX_FMT_YUV420P, {1, 25});
    context->bit_rate = 800000;
    // A nonzero start value, so that the later check for 0 proves B-frames are switched off and
    // not merely left at a default.
    context->max_b_frames = 3;
    MCEnCoderBase encoder;
    Options options;
    encoder.ConfigureCodecContext(context.get(), &options.dict);
    EXPECT_EQ(options.Get("sc_threshold"), "1000000000");
    EXPECT_EQ(context->rc_max_rate, 800000);
    EXPECT_EQ(context->rc_buffer_size, 800000);
    EXPECT_EQ(context->max_b_frames, 0);
    // The value 2 is FF_MB_DECISION_RD, the rate-distortion choice of macroblock mode.
    EXPECT_EQ(context->mb_decision, 2);
    EXPECT_TRUE(context->flags & AV_CODEC_FLAG_CLOSED_GOP);
    // Compared with a new context of the same encoder, because the default qmin belongs to FFmpeg
    // and may differ between encoders.
    EXPECT_EQ(context->qmin, ContextPtr(NewContext("mpeg2video"))->qmin) << "no crf: q range untouched";
}

// Theora's quality runs the other way from crf, so a higher crf must give a lower number. The
// wanted values match (51 - crf) * 10 / 51 scaled by FF_QP2LAMBDA, which is 118, and cut to an
// integer: crf 23 gives 5.490 * 118 = 647.8, so 647. The QSCALE flag has to be set too, or FFmpeg
// would not use global_quality as the target.
TEST(MCEnCoderBaseTest, TheoraCrfBecomesGlobalQuality)
{
    const struct {
        const char* crf;
        int want;
    } kCases[] = {{"23", 647}, {"17", 786}, {"29", 509}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.crf);
        ContextPtr context = NewVideoContext("libtheora", 320, 240, AV_PIX_FMT_YUV420P, {1, 25});
        MCEnCoderBase encoder;
        Options options{{"crf", c.crf}};
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_EQ(context->global_quality, c.want);
        EXPECT_TRUE(context->flags & AV_CODEC_FLAG_QSCALE);
        EXPECT_FALSE(options.Has("crf"));
    }
}

// Unlike the older codecs above, libx264 understands crf itself, so the option must still be in
// the dictionary when the encoder is opened.
TEST(MCEnCoderBaseTest, H264KeepsCrfAndGetsBFrames)
{
    ContextPtr context = NewVideoContext("libx264", 320, 240, AV_PIX_FMT_YUV420P, {1, 25});
    MCEnCoderBase encoder;
    Options options{{"crf", "23"}, {"preset", "veryfast"}};
    encoder.ConfigureCodecContext(context.get(), &options.dict);
    EXPECT_EQ(options.Get("crf"), "23");
    EXPECT_EQ(context->max_b_frames, 2);
    EXPECT_EQ(context->has_b_frames, 1);
    EXPECT_FLOAT_EQ(context->qcompress, 0.5f);
}

// These keys steer the configuration and must not reach the encoder, so each is removed whatever
// its value. For GIF, "1" selects the palette format, while "0" is removed without switching to
// it.
TEST(MCEnCoderBaseTest, GifPaletteSwitchAndVpxTune)
{
    const struct {
        const char* encoder;
        const char* key;
        const char* value;
        AVPixelFormat wantFormat;
    } kCases[] = {
        {"gif", "pal8select", "1", AV_PIX_FMT_PAL8},
        {"gif", "pal8select", "0", AV_PIX_FMT_RGB8},
        {"libvpx", "tune", "film", AV_PIX_FMT_YUV420P},
        {"libvpx-vp9", "tune", "film", AV_PIX_FMT_YUV420P},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.key + "=" + c.value);
        ContextPtr context = NewVideoContext(c.encoder, 64, 64, AV_PIX_FMT_YUV420P, {1, 25});
        // The "0" row starts from RGB8, a format the GIF encoder accepts, so the result shows that
        // the switch left it alone. The other rows start from YUV420P.
        if (c.wantFormat == AV_PIX_FMT_RGB8)
            context->pix_fmt = AV_PIX_FMT_RGB8;
        MCEnCoderBase encoder;
        Options options{{c.key, c.value}};
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_FALSE(options.Has(c.key));
        EXPECT_EQ(context->pix_fmt, c.wantFormat);
    }
}

// A format the encoder lists is kept, even when it is not the first: YUVJ444P stays for mjpeg. One
// that is not listed is replaced by the first entry, so RGB24 becomes YUV420P for mpeg2video.
TEST(MCEnCoderBaseTest, PixelFormatOutsideTheEncoderListTakesItsFirst)
{
    const struct {
        const char* encoder;
        AVPixelFormat given, want;
    } kCases[] = {
        {"mjpeg", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P},
        {"mjpeg", AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ444P},
        {"mpeg2video", AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P},
        {"libx264", AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoder);
        ContextPtr context = NewVideoContext(c.encoder, 64, 64, c.given, {1, 25});
        MCEnCoderBase encoder;
        Options options;
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_EQ(context->pix_fmt, c.want);
    }
}

// An unsupported rate goes up to the next supported one, or down to the highest when none is
// above. For libvorbis 32000 is nearer to 24000, yet it becomes 44100. Channel counts also go up
// where they can: 3 becomes 5 for libopus and 7 becomes 8 for aac. PCM caps the bit rate at what
// the samples need, 8000 * 2 * 16 = 256000, so 512000 is lowered.
TEST(MCEnCoderBaseTest, AudioRateChannelsAndPcmCap)
{
    const struct {
        const char* encoder;
        int rate, channels;
        AVSampleFormat format;
        int64_t bitRate;
        int wantRate, wantChannels;
        int64_t wantBitRate;
    } kCases[] = {
        {"aac", 11025, 2, AV_SAMPLE_FMT_FLTP, 128000, 16000, 2, 128000},
        {"aac", 192000, 2, AV_SAMPLE_FMT_FLTP, 128000, 96000, 2, 128000},
        {"aac", 0, 2, AV_SAMPLE_FMT_FLTP, 128000, 44100, 2, 128000}, // unknown rate
        {"libvorbis", 32000, 2, AV_SAMPLE_FMT_FLTP, 128000, 44100, 2, 128000},
        {"libopus", 48000, 3, AV_SAMPLE_FMT_FLT, 96000, 48000, 5, 96000},
        {"mp2", 44100, 6, AV_SAMPLE_FMT_S16, 192000, 44100, 1, 192000}, // first listed layout
        {"aac", 48000, 6, AV_SAMPLE_FMT_FLTP, 128000, 48000, 6, 128000}, // 5.1 stays 5.1
        {"aac", 48000, 7, AV_SAMPLE_FMT_FLTP, 128000, 48000, 8, 128000}, // no 7-channel AAC
        {"libvorbis", 48000, 6, AV_SAMPLE_FMT_FLTP, 128000, 48000, 6, 128000},
        {"pcm_s16le", 8000, 2, AV_SAMPLE_FMT_S16, 512000, 8000, 2, 256000},
        {"pcm_s16le", 8000, 2, AV_SAMPLE_FMT_S16, 256000, 8000, 2, 256000},
        {"flac", 44100, 12, AV_SAMPLE_FMT_S16, 0, 44100, 8, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.rate));
        ContextPtr context = NewAudioContext(c.encoder, c.rate, c.channels, c.format, c.bitRate);
        MCEnCoderBase encoder;
        Options options;
        encoder.ConfigureCodecContext(context.get(), &options.dict);
        EXPECT_EQ(context->sample_rate, c.wantRate);
        EXPECT_EQ(context->ch_layout.nb_channels, c.wantChannels);
        EXPECT_EQ(context->bit_rate, c.wantBitRate);
        // The time base follows the corrected rate, not the requested one: aac at 11025 ends with
        // 1/16000. Using the old rate would make sample-counted timestamps run at the wrong speed.
        EXPECT_EQ(context->time_base.num, 1);
        EXPECT_EQ(context->time_base.den, c.wantRate);
    }
}

TEST(MCEnCoderBaseTest, AmrNbContextGets8000HzSixteenBit)
{
    // Debian has no AMR-NB encoder: the rule still holds on a bare context.
    ContextPtr context(avcodec_alloc_context3(nullptr));
    context->codec_type = AVMEDIA_TYPE_AUDIO;
    context->codec_id = AV_CODEC_ID_AMR_NB;
    context->sample_rate = 44100;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, 1);
    MCEnCoderBase encoder;
    Options options;
    encoder.ConfigureCodecContext(context.get(), &options.dict);
    EXPECT_EQ(context->sample_rate, 8000);
    EXPECT_EQ(context->sample_fmt, AV_SAMPLE_FMT_S16);
}

// The vectors are compared in order, so this also fixes that both functions return ascending
// lists. The gaps matter to the audio configuration: aac has no 7, libopus has no 3 or 4 and
// libvorbis has no 32000, which is why those requests are raised there.
TEST(MCEnCoderBaseTest, EncoderRateAndChannelTables)
{
    using V = std::vector<int>;
    const V kPcmRates = {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    const V kOneToEight = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* encoder;
        V rates, counts;
    } kCases[] = {
        {"ac3", {32000, 44100, 48000}, {1, 2, 3, 4, 5, 6}},
        {"mp2", {16000, 22050, 24000, 32000, 44100, 48000}, {1, 2}},
        // Neither lists its layouts; both take more than two channels.
        {"aac", {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}, {1, 2, 3, 4, 5, 6, 8}},
        {"libvorbis", {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000}, kOneToEight},
        {"libopus", {8000, 12000, 16000, 24000, 48000}, {1, 2, 5, 6, 7, 8}},
        {"pcm_s16le", kPcmRates, kOneToEight},
        {"pcm_f32le", kPcmRates, kOneToEight},
        {"flac", kPcmRates, kOneToEight},
        {"libmp3lame", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}, {1, 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoder);
        const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
        // Stops the test here, since a missing encoder would return empty lists and hide the real
        // cause.
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(GetEncoderSampleRates(encoder), c.rates);
        EXPECT_EQ(GetEncoderChannelCounts(encoder), c.counts);
    }
    // A null encoder is allowed and simply supports nothing.
    EXPECT_TRUE(GetEncoderSampleRates(nullptr).empty());
    EXPECT_TRUE(GetEncoderChannelCounts(nullptr).empty());
}

// The return value and the error record must carry the same code, and no context may be left
// behind by the failed start. The message is the text "encoder not found" in Chinese and is
// compared exactly.
TEST(MCEnCoderBaseTest, CodecWithoutEncoderFailsWithItsRecord)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = AudioParameters(AV_CODEC_ID_AMR_NB, 8000, 1, AV_SAMPLE_FMT_S16);
    Options options;
    EXPECT_EQ(encoder.InitEnCoder(parameters.get(), {1, 8000}, &options.dict, nullptr),
              AVERROR_ENCODER_NOT_FOUND);
    EXPECT_EQ(encoder.GetError().code, AVERROR_ENCODER_NOT_FOUND);
    EXPECT_EQ(encoder.GetError().message, "未找到编码器");
    EXPECT_EQ(encoder.GetError().function, "MCEnCoderBase::InitEnCoder");
    EXPECT_EQ(encoder.GetCodecContext(), nullptr);
}

// avcodec_open2 removes the options it used from the dictionary and leaves the others, and the
// caller sees that result. GetOptionsCopy in contrast still holds what was requested, so crf is
// gone from the one and present in the other.
TEST(MCEnCoderBaseTest, OpensWithTimeBaseAndLeavesUnusedOptions)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_YUV420P);
    Options options{{"preset", "ultrafast"}, {"crf", "23"}, {"no_such_option", "1"}};
    // A bare context stands in for the decoder. InitEnCoder reads the chroma location from it, and
    // a value other than the default shows that it was carried over.
    ContextPtr decoder(avcodec_alloc_context3(nullptr));
    decoder->chroma_sample_location = AVCHROMA_LOC_TOPLEFT;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, decoder.get()), 0);
    const AVCodecContext* context = encoder.GetCodecContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->chroma_sample_location, AVCHROMA_LOC_TOPLEFT);
    EXPECT_STREQ(context->codec->name, "libx264");
    EXPECT_EQ(av_cmp_q(context->time_base, AVRational{1, 25}), 0);
    EXPECT_EQ(av_cmp_q(context->framerate, AVRational{25, 1}), 0);
    EXPECT_EQ(context->gop_size, 250);
    EXPECT_EQ(options.Get("no_such_option"), "1");
    EXPECT_FALSE(options.Has("crf")) << "libx264 took it";
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "crf"), "23");
    EXPECT_TRUE(encoder.GetError().message.empty());
}

// A decoder's header is a counted buffer that need not end in a zero byte, while text encoders
// read it as a C string. InitEnCoder must therefore copy it with one extra zero byte and keep that
// byte out of subtitle_header_size.
TEST(MCEnCoderBaseTest, TextSubtitleEncoderGetsTheDecoderHeader)
{
    const std::string header = "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\n";
    ContextPtr decoder(avcodec_alloc_context3(nullptr));
    // Exactly as large as the text, with no spare byte, so a copy that read a terminator from here
    // would run past the buffer.
    decoder->subtitle_header = static_cast<uint8_t*>(av_malloc(header.size()));
    std::memcpy(decoder->subtitle_header, header.data(), header.size()); // not terminated
    decoder->subtitle_header_size = static_cast<int>(header.size());

    MCEnCoderBase encoder;
    ParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_ASS, 0, 0);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 1000}, nullptr, decoder.get()), 0);
    const AVCodecContext* context = encoder.GetCodecContext();
    ASSERT_EQ(context->subtitle_header_size, static_cast<int>(header.size()));
    // FFmpeg frees the header with its context, so a shared pointer would be freed twice.
    EXPECT_NE(context->subtitle_header, decoder->subtitle_header) << "a copy of its own";
    EXPECT_EQ(reinterpret_cast<const char*>(context->subtitle_header), header) << "terminated";
}

// Passes null for both the options and the decoder, which InitEnCoder must accept. The time base
// of 1/12 becomes 1/24, so the minimum of 24 frames per second applies to libxvid as well as to
// the MPEG-1 and MPEG-2 encoders.
TEST(MCEnCoderBaseTest, Mpeg4UsesXvidAndOpensWithoutCallerOptions)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_MPEG4, 64, 64, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 12}, nullptr, nullptr), 0);
    EXPECT_STREQ(encoder.GetCodecContext()->codec->name, "libxvid");
    EXPECT_EQ(av_cmp_q(encoder.GetCodecContext()->time_base, AVRational{1, 24}), 0);
}

// Each pts must be greater than the last accepted one. After 5, another 5 and then 4 are refused
// with EAGAIN, and 6 is accepted. SendFrame releases the frame in either case, so a caller must
// not send a refused frame again, and a refusal is not recorded as an error.
TEST(MCEnCoderBaseTest, FrameWhoseTimeDoesNotAdvanceIsDropped)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_YUV420P);
    Options options{{"preset", "ultrafast"}};
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, nullptr), 0);

    FramePtr first = VideoFrame(64, 64, 5);
    EXPECT_EQ(encoder.SendFrame(first.get(), nullptr), 0);
    EXPECT_EQ(first->buf[0], nullptr) << "the frame is left unreferenced";
    FramePtr same = VideoFrame(64, 64, 5);
    EXPECT_EQ(encoder.SendFrame(same.get(), nullptr), AVERROR(EAGAIN));
    EXPECT_EQ(same->buf[0], nullptr);
    FramePtr earlier = VideoFrame(64, 64, 4);
    EXPECT_EQ(encoder.SendFrame(earlier.get(), nullptr), AVERROR(EAGAIN));
    FramePtr later = VideoFrame(64, 64, 6);
    EXPECT_EQ(encoder.SendFrame(later.get(), nullptr), 0);

    // Two nulls mean the end of the stream. Without this the encoder could hold frames back and
    // the loop below would stop at EAGAIN before both packets are out.
    EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    std::vector<int64_t> pts;
    int result = 0;
    while ((result = encoder.EnCodeFrame(packet.get())) == 0)
        pts.push_back(packet->pts);
    EXPECT_EQ(result, AVERROR_EOF);
    // Packets come out in decoding order, which can differ from pts order once B-frames are in
    // use.
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(pts, (std::vector<int64_t>{5, 6}));
    EXPECT_TRUE(encoder.GetError().message.empty());
}

// Finite samples are limited to the range -1 to 1, while NaN and infinity become 0. PCM is used
// because its packets hold the samples unchanged, so they can be compared exactly.
TEST(MCEnCoderBaseTest, FloatSamplesAreCleanedOnAPrivateCopy)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = AudioParameters(AV_CODEC_ID_PCM_F32LE, 8000, 1, AV_SAMPLE_FMT_FLT);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 8000}, nullptr, nullptr), 0);

    const float kIn[] = {1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), 0.25f};
    const float kWant[] = {1.0f, -1.0f, 0.0f, 0.0f, 0.25f};
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = 8000;
    frame->nb_samples = 5;
    av_channel_layout_default(&frame->ch_layout, 1);
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    std::memcpy(frame->data[0], kIn, sizeof(kIn));
    frame->pts = 0;
    // Another holder of the same samples, such as the decoder's queue, must keep them.
    FramePtr sharer(av_frame_alloc());
    // The second reference makes the buffer shared and so not writable. Cleaning has to happen on
    // a copy, or the 1.5 seen through sharer would turn into 1.0.
    av_frame_ref(sharer.get(), frame.get());

    ASSERT_EQ(encoder.SendFrame(frame.get(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(packet.get()), 0);
    // Five mono samples of four bytes make 20 bytes, and the memcpy below relies on that size.
    ASSERT_EQ(packet->size, static_cast<int>(sizeof(kWant)));
    float got[5];
    std::memcpy(got, packet->data, sizeof(got));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], kWant[i]) << i;
    EXPECT_EQ(reinterpret_cast<const float*>(sharer->data[0])[0], 1.5f);
}

// A DVB subtitle stays on screen until another packet replaces it, so one record gives two
// packets: one with the picture at its start and an empty one at its end. With start 2000 and end
// 5000 that is a packet at 2000 lasting 3000, then one at 5000.
TEST(MCEnCoderBaseTest, DvbSubtitleMakesShowAndClearPackets)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_DVB_SUBTITLE, 720, 576);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 1000}, nullptr, nullptr), 0);

    // Shown from 2000 ms for 3000 ms.
    const std::vector<SubtitlePacket> shown = EncodeSubtitle(encoder, BitmapSubtitle(0, 2000, 5000));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].pts, 2000);
    EXPECT_EQ(shown[0].duration, 3000);
    EXPECT_EQ(shown[1].pts, 5000);
    EXPECT_LT(shown[1].size, shown[0].size) << "the clear packet has no rectangles";

    // An open end shows the subtitle for 500 ms.
    const std::vector<SubtitlePacket> open = EncodeSubtitle(encoder, BitmapSubtitle(10000000, 0, 0xFFFFFFFFu));
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].pts, 10000);
    EXPECT_EQ(open[0].duration, 500);
    EXPECT_EQ(open[1].pts, 10500);
    EXPECT_TRUE(encoder.GetError().message.empty());
}

// Only DVB gets a clear packet. Here the time base is 1/90000, so a pts of one second becomes
// 90000 and the 500 ms used for an open end become 45000.
TEST(MCEnCoderBaseTest, OtherSubtitleCodecMakesOnePacketAndDropsStaleOnes)
{
    MCEnCoderBase encoder;
    ParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_DVD_SUBTITLE, 720, 576);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 90000}, nullptr, nullptr), 0);

    const std::vector<SubtitlePacket> packets = EncodeSubtitle(encoder, BitmapSubtitle(1000000, 0, 0xFFFFFFFFu));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].pts, 90000);
    EXPECT_EQ(packets[0].duration, 45000);

    // Has the same pts as the subtitle before it, so it does not advance and is refused just as a
    // video frame would be.
    AVSubtitle stale = BitmapSubtitle(1000000, 0, 1000);
    EXPECT_EQ(encoder.SendFrame(nullptr, &stale), AVERROR(EAGAIN));
    EXPECT_EQ(stale.num_rects, 0u) << "a dropped subtitle is still taken";

    // Draining makes no packet from an empty record.
    EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(encoder.EnCodeFrame(packet.get()), AVERROR(EAGAIN));
}

} // namespace
