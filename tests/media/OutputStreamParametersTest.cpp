/*
 * Checks how the settings of an output stream are derived from the engine options, the container's
 * default codec and the input stream. Most tests describe an input with StreamHolder, pass it
 * through Build and read the parameters, codec options and time base from the returned Built. Some
 * go a step further and send that result through PreparedContext, where the encoder's own rules
 * may change it again. The rest cover the helpers for rotation and for copying an encoder's
 * context to a stream, and the passing on of tags between a real demuxer and muxer.
 */
#include "OutputStreamParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/display.h>
}

#include "AvPointers.h"
#include "DemuxerLogWatch.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCMuxerBase.h"
#include "MediaFixtures.h"

namespace {

using namespace av_pointers;

// An input stream as a demuxer would leave it, without any file.
class StreamHolder {
public:
    // The one stream made here belongs to the context, so pointers handed out by this class are
    // valid only as long as the holder lives.
    StreamHolder() : m_context(avformat_alloc_context()) {
        m_stream = avformat_new_stream(m_context.get(), nullptr);
    }
    // Rewrites the holder's single stream, so an earlier returned pointer sees the new values too.
    // Both frame rate fields get the same rate. The time base is unlike those the VideoTimeBase
    // test expects, so a result merely copied from it would fail there.
    AVStream* Video(AVCodecID id, int width, int height, AVRational rate) {
        AVCodecParameters* par = m_stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = id;
        par->width = width;
        par->height = height;
        par->format = AV_PIX_FMT_YUV420P;
        m_stream->r_frame_rate = rate;
        m_stream->avg_frame_rate = rate;
        m_stream->time_base = AVRational{1, 90000};
        return m_stream;
    }
    // The default layout for the channel count is used, for example stereo for 2. The time base is
    // the length of one sample.
    AVStream* Audio(AVCodecID id, int sampleRate, int channels) {
        AVCodecParameters* par = m_stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = id;
        par->sample_rate = sampleRate;
        par->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&par->ch_layout, channels);
        m_stream->time_base = AVRational{1, sampleRate};
        return m_stream;
    }
    AVStream* stream() { return m_stream; }

private:
    ContextPtr m_context;
    AVStream* m_stream = nullptr;
};

// Owns everything one call produced, so a test can keep several results side by side and compare
// them.
struct Built {
    int result = 0;
    ParametersPtr parameters;
    DictPtr options;
    AVRational timeBase{0, 1};

    // Looks the key up without regard to case. The marker text lets a table row state that an
    // option must not be set.
    std::string Option(const char* key) const {
        const AVDictionaryEntry* e = av_dict_get(options.get(), key, nullptr, 0);
        return e != nullptr ? e->value : "<none>";
    }
};

// The function under test fills plain pointers, so they are collected in locals and handed to
// their owners right after the call. This happens on failure as well, so whatever was allocated by
// then is still freed.
Built Build(const EngineOptions& options, int defaultCodec, const AVStream* input) {
    Built built;
    AVCodecParameters* parameters = nullptr;
    AVDictionary* dict = nullptr;
    built.result =
        BuildOutputParameters(options, defaultCodec, input, &parameters, &dict, &built.timeBase);
    built.parameters.reset(parameters);
    built.options.reset(dict);
    return built;
}

// Compares term by term, so 2/50 and 1/25 differ here although their value is the same. It is used
// where the reduced form itself is expected.
bool SameRational(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

std::string Text(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

}  // namespace

// The wanted values rise in steps of 6: 17 for level 1, 23 for level 2 and 29 for level 3. Level 7
// gives 29 as well, so higher levels stay at the last step, and level 0 sets no crf. MJPEG gets
// none even at a valid level.
TEST(OutputStreamParametersTest, QualityLevelSetsCrf) {
    const struct {
        AVCodecID codec;
        int level;
        const char* crf;
    } kCases[] = {
        {AV_CODEC_ID_H264, 1, "17"},       {AV_CODEC_ID_H264, 2, "23"},
        {AV_CODEC_ID_H264, 7, "29"},       {AV_CODEC_ID_H264, 0, "<none>"},
        {AV_CODEC_ID_MPEG2VIDEO, 2, "23"}, {AV_CODEC_ID_THEORA, 3, "29"},
        {AV_CODEC_ID_MJPEG, 2, "<none>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " " + std::to_string(c.level));
        StreamHolder holder;
        EngineOptions options;
        options.qualityLevel = c.level;
        Built built = Build(options, c.codec, holder.Video(AV_CODEC_ID_H264, 640, 480, {25, 1}));
        ASSERT_EQ(built.result, 0);
        EXPECT_EQ(built.Option("crf"), c.crf);
    }
}

// A width and height of -1 stand for the source size, here 1921 x 1081. Odd sizes are rounded
// down, so 641 x 363 becomes 640 x 362. In YUV 4:2:0 the colour planes have half the width and
// height, which only even sizes divide exactly. GIF keeps the odd size.
TEST(OutputStreamParametersTest, SizeIsEvenExceptForGif) {
    const struct {
        AVCodecID codec;
        int width, height;
        int wantWidth, wantHeight;
    } kCases[] = {
        {AV_CODEC_ID_H264, -1, -1, 1920, 1080},
        {AV_CODEC_ID_GIF, -1, -1, 1921, 1081},
        {AV_CODEC_ID_H264, 641, 363, 640, 362},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(avcodec_get_name(c.codec));
        StreamHolder holder;
        EngineOptions options;
        options.width = c.width;
        options.height = c.height;
        Built built = Build(options, c.codec, holder.Video(AV_CODEC_ID_H264, 1921, 1081, {25, 1}));
        ASSERT_EQ(built.result, 0);
        EXPECT_EQ(built.parameters->width, c.wantWidth);
        EXPECT_EQ(built.parameters->height, c.wantHeight);
        EXPECT_EQ(built.parameters->format, AV_PIX_FMT_YUV420P);
    }
}

TEST(OutputStreamParametersTest, GifPaletteSelectAndUserOptions) {
    StreamHolder holder;
    EngineOptions options;
    // crf is also what the quality level sets, so the value 30 found in the H.264 result shows
    // which of the two was written last.
    options.videoCodecOptions["crf"] = "30";
    options.videoCodecOptions["preset"] = "fast";
    Built gif = Build(options, AV_CODEC_ID_GIF, holder.Video(AV_CODEC_ID_H264, 64, 64, {25, 1}));
    ASSERT_EQ(gif.result, 0);
    EXPECT_EQ(gif.Option("pal8select"), "1");
    options.filter.gifPaletteSelect = false;
    // stream() hands back the input as the first Build saw it, so the changed palette option is
    // the only difference between the two results.
    Built noSelect = Build(options, AV_CODEC_ID_GIF, holder.stream());
    EXPECT_EQ(noSelect.Option("pal8select"), "<none>");
    Built h264 = Build(options, AV_CODEC_ID_H264, holder.stream());
    EXPECT_EQ(h264.Option("crf"), "30") << "the user's options come last";
    EXPECT_EQ(h264.Option("preset"), "fast");
}

TEST(OutputStreamParametersTest, ClampFrameRate) {
    const struct {
        AVRational guessed, real, want;
    } kCases[] = {
        {{1, 25}, {25, 1}, {25, 1}},        // a frame duration is turned into a rate
        {{300, 1}, {300, 1}, {30, 1}},      // too fast to be real
        {{25, 1}, {25, 1}, {25, 1}},
        {{30000, 1001}, {60000, 1001}, {30000, 1001}},
        {{1, 1}, {25, 1}, {1, 1}},          // exactly 1 is inverted onto itself
        {{25, 1}, {0, 0}, {25, 1}},         // no real rate: the guess is kept
        {{0, 1}, {25, 1}, {25, 1}},         // unknown guess: 25 frames per second
        {{0, 0}, {0, 0}, {25, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Text(c.guessed) + " real " + Text(c.real));
        StreamHolder holder;
        AVStream* stream = holder.Video(AV_CODEC_ID_H264, 64, 64, c.real);
        // Both sides are compared as text, so numerator and denominator must match exactly, and a
        // failure prints the two rates in readable form.
        EXPECT_EQ(Text(ClampFrameRate(stream, c.guessed)), Text(c.want));
    }
}

// The time base is the inverse of the final frame rate. A scale of 0.5 turns 25 frames per second
// into 12.5, hence 2/25, and a third of 30 gives 10, hence 1/10. A forced rate is taken only when
// both of its terms are non-zero, and the scale is then left out.
TEST(OutputStreamParametersTest, VideoTimeBase) {
    const struct {
        const char* name;
        AVRational rate;
        bool attachedPicture;
        int forcedNum, forcedDen;
        double scale;
        AVRational want;
    } kCases[] = {
        {"source rate", {25, 1}, false, 0, 1, 1.0, {1, 25}},
        {"NTSC rate", {30000, 1001}, false, 0, 1, 1.0, {1001, 30000}},
        {"unknown rate", {0, 0}, false, 0, 1, 1.0, {1, 25}},
        {"cover picture", {90000, 1}, true, 0, 1, 1.0, {1, 25}},
        {"forced rate", {25, 1}, false, 30000, 1001, 1.0, {1001, 30000}},
        {"forced with a zero term is ignored", {25, 1}, false, 30, 0, 1.0, {1, 25}},
        {"half the frames", {25, 1}, false, 0, 1, 0.5, {2, 25}},
        {"a third of 30", {30, 1}, false, 0, 1, 1.0 / 3, {1, 10}},
        {"forced rate wins over the scale", {25, 1}, false, 24, 1, 0.5, {1, 24}},
        {"a scale above 1 keeps the rate", {25, 1}, false, 0, 1, 2.0, {1, 25}},
        {"a negative scale keeps the rate", {25, 1}, false, 0, 1, -0.5, {1, 25}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StreamHolder holder;
        AVStream* stream = holder.Video(AV_CODEC_ID_H264, 64, 64, c.rate);
        // The flag is what marks a cover picture; its nominal rate of 90000 must not reach the
        // output, which falls back to 25.
        if (c.attachedPicture) stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        EngineOptions options;
        options.forcedFrameRateNum = c.forcedNum;
        options.forcedFrameRateDen = c.forcedDen;
        options.frameRateScale = c.scale;
        Built built = Build(options, AV_CODEC_ID_H264, stream);
        ASSERT_EQ(built.result, 0);
        // Compares by value, so a time base that is not reduced would also pass; the printed text
        // shows the actual terms.
        EXPECT_EQ(av_cmp_q(built.timeBase, c.want), 0) << Text(built.timeBase);
    }
}

// Turns the scale into a fraction with small terms: 0.3333 becomes 1/3 and not 3333/10000, which
// keeps the time bases built from it simple. A scale of zero or below gives 1/1, meaning no
// change. NaN needs its own row because every ordered comparison with it is false, so a check for
// "zero or less" alone would let it through.
TEST(OutputStreamParametersTest, FrameRateScaleFraction) {
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(0.5), {1, 2}));
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(1.0), {1, 1}));
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(0.0), {1, 1}));
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(0.3333), {1, 3}));
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(-0.5), {1, 1}));
    EXPECT_TRUE(SameRational(FrameRateScaleFraction(std::nan("")), {1, 1}));
}

// No bit rate is set in the options, so it is derived from the input. FLAC at 44100 Hz expects
// 352000; Vorbis gets a third of that, 117333 with the fraction dropped. Opus at 48000 Hz gets
// 192000, half of the 384000 for AAC. For MP3 the bit rate follows the input's sample rate even
// when the output's is changed: 8000 Hz gives 64000, though the output runs at 44100 Hz.
TEST(OutputStreamParametersTest, DerivedAudioBitRates) {
    const struct {
        AVCodecID codec;
        int inputRate;
        int64_t wantBitRate;
        int wantRate;
    } kCases[] = {
        {AV_CODEC_ID_MP3, 44100, 320000, 44100},  {AV_CODEC_ID_MP3, 22050, 160000, 22050},
        {AV_CODEC_ID_MP3, 8000, 64000, 44100},    {AV_CODEC_ID_MP3, 11025, 80000, 44100},
        {AV_CODEC_ID_MP2, 44100, 384000, 44100},  {AV_CODEC_ID_MP2, 16000, 128000, 16000},
        {AV_CODEC_ID_AAC, 48000, 384000, 48000},  {AV_CODEC_ID_AAC, 4000, 64000, 8000},
        {AV_CODEC_ID_VORBIS, 44100, 117333, 44100}, {AV_CODEC_ID_OPUS, 48000, 192000, 48000},
        {AV_CODEC_ID_FLAC, 44100, 352000, 44100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " " + std::to_string(c.inputRate));
        StreamHolder holder;
        EngineOptions options;
        Built built = Build(options, c.codec, holder.Audio(AV_CODEC_ID_PCM_S16LE, c.inputRate, 2));
        ASSERT_EQ(built.result, 0);
        EXPECT_EQ(built.parameters->bit_rate, c.wantBitRate);
        EXPECT_EQ(built.parameters->sample_rate, c.wantRate);
        EXPECT_EQ(built.parameters->ch_layout.nb_channels, 2);
        EXPECT_EQ(built.parameters->format, AV_SAMPLE_FMT_FLTP);
        // The time base must follow the output's sample rate, not the input's: MP3 from 8000 Hz
        // expects 1/44100.
        EXPECT_TRUE(SameRational(built.timeBase, {1, c.wantRate}));
    }
}

// When codec, bit rate and sample rate do not go together, the bit rate is mostly kept and the
// others give way. MPEG audio has one bit rate table for 32000 Hz and above and another for the
// lower rates. Layer II knows 144000 only in the lower one, so 44100 Hz drops to 24000; 384000 is
// only in the upper one, so 22050 Hz rises to 48000. Values outside a table move to an entry:
// 100000 becomes 112000 and 500000 becomes 384000. AC-3 at 32000 also loses channels, from 6 to 4.
TEST(OutputStreamParametersTest, FixedAudioBitRateFitsTheCodec) {
    const struct {
        AVCodecID codec;
        int64_t bitRate;
        int rate, channels;
        int64_t wantBitRate;
        int wantRate, wantChannels;
    } kCases[] = {
        {AV_CODEC_ID_MP2, 128000, 44100, 2, 128000, 44100, 2},
        {AV_CODEC_ID_MP2, 144000, 44100, 2, 144000, 24000, 2},
        {AV_CODEC_ID_MP2, 100000, 44100, 2, 112000, 24000, 2},
        {AV_CODEC_ID_MP2, 500000, 44100, 2, 384000, 44100, 2},
        {AV_CODEC_ID_MP2, 32000, 22050, 2, 32000, 22050, 2},
        {AV_CODEC_ID_MP2, 384000, 22050, 2, 384000, 48000, 2},
        {AV_CODEC_ID_MP3, 128000, 22050, 2, 128000, 32000, 2},
        {AV_CODEC_ID_MP3, 24000, 44100, 2, 24000, 8000, 2},
        {AV_CODEC_ID_MP3, 144000, 44100, 2, 144000, 24000, 2},
        {AV_CODEC_ID_MP3, 48000, 44100, 2, 48000, 32000, 2},
        {AV_CODEC_ID_MP3, 64000, 44100, 2, 64000, 44100, 2},
        {AV_CODEC_ID_AC3, 32000, 48000, 6, 32000, 32000, 4},
        {AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
        {AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
        {AV_CODEC_ID_AAC, 1000, 44100, 2, 1000, 44100, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " " + std::to_string(c.bitRate));
        // The function changes its arguments through pointers, so the row's values are copied
        // first and the table stays as it is.
        int64_t bitRate = c.bitRate;
        int rate = c.rate;
        int channels = c.channels;
        FitAudioToBitRate(c.codec, &bitRate, &rate, &channels);
        EXPECT_EQ(bitRate, c.wantBitRate);
        EXPECT_EQ(rate, c.wantRate);
        EXPECT_EQ(channels, c.wantChannels);
    }
}

TEST(OutputStreamParametersTest, AudioOptionsFromEngineOptions) {
    StreamHolder holder;
    AVStream* input = holder.Audio(AV_CODEC_ID_PCM_S16LE, 44100, 2);
    EngineOptions options;
    Built flac = Build(options, AV_CODEC_ID_FLAC, input);
    ASSERT_EQ(flac.result, 0);
    // Default options still write a compression level for FLAC, as the text "-1".
    EXPECT_EQ(flac.Option("compression_level"), "-1");

    options.vorbisQuality = 4;
    options.audioKbps = 96.5;
    options.sampleRate = 48000;
    options.channels = 1;
    options.audioCodecOptions["flags"] = "+bitexact";
    Built vorbis = Build(options, AV_CODEC_ID_VORBIS, input);
    ASSERT_EQ(vorbis.result, 0);
    // Quality 4 is multiplied by 118, FFmpeg's FF_QP2LAMBDA, which gives 472.
    EXPECT_EQ(vorbis.Option("global_quality"), "472");
    EXPECT_EQ(vorbis.Option("flags"), "+bitexact") << "the user's options replace ours";
    // The rate is given in kilobits and may have a fraction: 96.5 becomes 96500 bits per second.
    EXPECT_EQ(vorbis.parameters->bit_rate, 96500);
    EXPECT_EQ(vorbis.parameters->sample_rate, 48000);
    EXPECT_EQ(vorbis.parameters->ch_layout.nb_channels, 1);
    EXPECT_EQ(vorbis.parameters->ch_layout.u.mask, AV_CH_LAYOUT_MONO);

    // Without the user's entry the engine's own flag shows again. The leading plus sign adds
    // qscale to the encoder's flags instead of replacing them all.
    options.audioCodecOptions.clear();
    Built appended = Build(options, AV_CODEC_ID_VORBIS, input);
    EXPECT_EQ(appended.Option("flags"), "+qscale");
}

TEST(OutputStreamParametersTest, MissingEncoderOrWrongTypeIsInvalid) {
    StreamHolder audio;
    AVStream* aac = audio.Audio(AV_CODEC_ID_AAC, 44100, 2);
    EngineOptions options;
    // Debian builds FFmpeg without an AMR-NB encoder: 3GP's default audio cannot be made.
    EXPECT_EQ(Build(options, AV_CODEC_ID_AMR_NB, aac).result, AVERROR(EINVAL));
    // A video codec for an audio input gives the same error as a missing encoder, so the code
    // alone does not tell the two cases apart.
    EXPECT_EQ(Build(options, AV_CODEC_ID_H264, aac).result, AVERROR(EINVAL));
    // codecIds is indexed by media type. Setting the audio entry to MP3 makes the same call
    // succeed that failed above with the AMR-NB default.
    options.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_MP3;
    Built chosen = Build(options, AV_CODEC_ID_AMR_NB, aac);
    ASSERT_EQ(chosen.result, 0) << "the options' codec comes before the container's";
    EXPECT_EQ(chosen.parameters->codec_id, AV_CODEC_ID_MP3);

    // A stream FFmpeg can only decode is still described, so it can be copied.
    StreamHolder amr;
    // Here the input already has the wanted codec, unlike the AAC input above, so the lack of an
    // encoder is no obstacle.
    Built copy = Build(EngineOptions{}, AV_CODEC_ID_AMR_NB, amr.Audio(AV_CODEC_ID_AMR_NB, 8000, 1));
    ASSERT_EQ(copy.result, 0);
    EXPECT_EQ(copy.parameters->codec_id, AV_CODEC_ID_AMR_NB);
    EXPECT_EQ(copy.parameters->codec_type, AVMEDIA_TYPE_AUDIO);
}

TEST(OutputStreamParametersTest, SubtitleKeepsSizeAndTimeBase) {
    StreamHolder holder;
    // The holder has no helper for subtitles, so the bare stream is filled in by hand.
    AVStream* input = holder.stream();
    input->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    input->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
    input->codecpar->width = 720;
    input->codecpar->height = 576;
    input->time_base = AVRational{1, 1000};
    Built built = Build(EngineOptions{}, AV_CODEC_ID_ASS, input);
    ASSERT_EQ(built.result, 0);
    // The codec comes from the container's default, ASS, while the size and the time base of
    // 1/1000 are taken over from the SubRip input.
    EXPECT_EQ(built.parameters->codec_id, AV_CODEC_ID_ASS);
    EXPECT_EQ(built.parameters->width, 720);
    EXPECT_EQ(built.parameters->height, 576);
    EXPECT_TRUE(SameRational(built.timeBase, {1, 1000}));
}

namespace {

// avcodec_free_context wants the address of a pointer so that it can null it. The by-value
// parameter provides one without touching the owner's copy.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// The encoder's context as the engine prepares it before opening: the built parameters, the
// built time base, then the encoder's own rules.
std::unique_ptr<AVCodecContext, CodecContextDeleter> PreparedContext(Built& built) {
    const AVCodec* codec = avcodec_find_encoder(built.parameters->codec_id);
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(context.get(), built.parameters.get());
    context->time_base = built.timeBase;
    // The frame rate is the inverse of the time base, so 1/30 gives 30/1. Both are set before the
    // encoder's rules run, which may adjust them.
    context->framerate = av_inv_q(built.timeBase);
    // The dictionary is released because the call below takes the address of the pointer and may
    // replace it. While the call runs, only the local variable refers to it.
    AVDictionary* options = built.options.release();
    MCEnCoderBase encoder;
    encoder.ConfigureCodecContext(context.get(), &options);
    // Takes back what the encoder left. Since built is a reference, a test that calls Option
    // afterwards sees the dictionary after the encoder's changes.
    built.options.reset(options);
    return context;
}

}  // namespace

// Each row passes through two stages: the derived parameters, then the encoder's limits. PCM asks
// for 512 kbit/s, but 8000 Hz x 2 channels x 16 bits is just 256000, so that is the result. Vorbis
// keeps 85333, a third of 256000, although its sample rate moves from 32000 to 44100 Hz. A kbps of
// -1 leaves the bit rate to be derived.
TEST(OutputStreamParametersTest, AudioParametersThroughTheEncoderRules) {
    const struct {
        const char* name;
        AVCodecID codec;
        AVSampleFormat inputFormat;
        int inputRate, inputChannels;
        double kbps;
        int64_t wantBitRate;
        int wantRate, wantChannels;
    } kCases[] = {
        {"AAC lifts 11025 Hz to its table", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, 11025, 2, -1,
         80000, 16000, 2},
        {"PCM is capped at its raw rate", AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 8000, 2, 512,
         256000, 8000, 2},
        {"Vorbis has no 32000 Hz", AV_CODEC_ID_VORBIS, AV_SAMPLE_FMT_FLTP, 32000, 2, -1, 85333,
         44100, 2},
        {"Opus takes 5 channels for 3", AV_CODEC_ID_OPUS, AV_SAMPLE_FMT_FLTP, 48000, 3, -1,
         192000, 48000, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StreamHolder holder;
        AVStream* input = holder.Audio(AV_CODEC_ID_PCM_S16LE, c.inputRate, c.inputChannels);
        input->codecpar->format = c.inputFormat;
        EngineOptions options;
        options.audioKbps = c.kbps;
        Built built = Build(options, c.codec, input);
        ASSERT_EQ(built.result, 0);
        auto context = PreparedContext(built);
        EXPECT_EQ(context->bit_rate, c.wantBitRate);
        EXPECT_EQ(context->sample_rate, c.wantRate);
        EXPECT_EQ(context->ch_layout.nb_channels, c.wantChannels);
        // A rule that changes the sample rate must change the time base with it; for the AAC row
        // that means 1/16000 and not 1/11025.
        EXPECT_TRUE(SameRational(context->time_base, {1, c.wantRate}));
    }
}

TEST(OutputStreamParametersTest, VideoParametersThroughTheEncoderRules) {
    StreamHolder holder;
    AVStream* input = holder.Video(AV_CODEC_ID_H264, 1920, 1080, {30, 1});
    EngineOptions options;
    options.frameRateScale = 0.5;
    // 30 frames per second at a scale of 0.5 give 15, a time base of 1/15, before the encoder's
    // rules are applied.
    Built mpeg2 = Build(options, AV_CODEC_ID_MPEG2VIDEO, input);
    ASSERT_EQ(mpeg2.result, 0);
    auto context = PreparedContext(mpeg2);
    // Half of 30 frames per second is below what MPEG-2 may carry.
    EXPECT_TRUE(SameRational(context->time_base, {1, 24})) << Text(context->time_base);
    EXPECT_EQ(context->gop_size, 250);
    // The expected rate is 12 bits for each pixel of the picture: 1920 x 1080 x 12 = 24883200.
    EXPECT_EQ(context->bit_rate, 1920 * 1080 * 12);

    // Built from fresh options, so the scale of 0.5 does not apply and the source's 30 frames per
    // second remain.
    Built h264 = Build(EngineOptions{}, AV_CODEC_ID_H264, input);
    ASSERT_EQ(h264.result, 0);
    auto h264Context = PreparedContext(h264);
    EXPECT_TRUE(SameRational(h264Context->time_base, {1, 30}));
    // Read after PreparedContext has put the dictionary back, so this shows what the encoder's
    // rules left in it. The value is the one the crf test expects for level 2.
    EXPECT_EQ(h264.Option("crf"), "23") << "H.264 keeps crf for the encoder";
}

namespace {

// The text is gathered in a global because FFmpeg's log callback has no argument for data of the
// caller's own.
std::string g_logged;

// FFmpeg's levels grow as messages get less important, so anything above the warning level is
// dropped. A longer message is cut to 1023 characters by the buffer.
void CaptureLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    g_logged += line;
}

}  // namespace

// The wanted angle is the negated matrix angle brought into the range from 0 up to 360: 90 gives
// -90 and so 270, and 45.5 gives 314.5. A warning is expected only when the angle is not a
// multiple of 90.
TEST(OutputStreamParametersTest, RotationFromDisplayMatrix) {
    const struct {
        double matrixDegrees;
        double want;
        bool warns;
    } kCases[] = {
        {-90.0, 90.0, false}, {90.0, 270.0, false}, {45.5, 314.5, true},
        {180.0, 180.0, false}, {0.0, 0.0, false},  {-270.0, 270.0, false},
    };
    // The callback holds for the whole process, not just for this test, which is why another one
    // is installed after the loop.
    av_log_set_callback(CaptureLog);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.matrixDegrees);
        StreamHolder holder;
        AVStream* stream = holder.Video(AV_CODEC_ID_H264, 64, 64, {25, 1});
        // A display matrix is 3 x 3 values of 32 bits, hence room for nine. The memory belongs to
        // the stream.
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ASSERT_NE(matrix, nullptr);
        // The matrix's angle is what av_display_rotation_get reads; the setter counts the
        // other way round.
        av_display_rotation_set(matrix, -c.matrixDegrees);
        // Cleared after the setup, so only messages from GetStreamRotation are counted for this
        // row.
        g_logged.clear();
        EXPECT_NEAR(GetStreamRotation(stream), c.want, 1e-3);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the log begins with the warning.
        EXPECT_EQ(g_logged.rfind("Odd rotation angle.\n", 0) == 0, c.warns) << g_logged;
    }
    DemuxerLogWatch::Install();  // the program's own callback, as before the capture
    StreamHolder plain;
    // A stream without a display matrix must report exactly 0, so no tolerance is given here.
    EXPECT_EQ(GetStreamRotation(plain.Video(AV_CODEC_ID_H264, 64, 64, {25, 1})), 0.0);
}

TEST(OutputStreamParametersTest, CopyContextToStreamSetsRatesAndSideData) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->codec_id = AV_CODEC_ID_RAWVIDEO;
    context->width = 32;
    context->height = 16;
    context->time_base = AVRational{1001, 30000};
    // The array and its data come from FFmpeg's allocator because avcodec_free_context releases
    // them with the context at the end of the test.
    context->coded_side_data =
        static_cast<AVPacketSideData*>(av_mallocz(sizeof(AVPacketSideData)));
    context->nb_coded_side_data = 1;
    context->coded_side_data[0].type = AV_PKT_DATA_CPB_PROPERTIES;
    context->coded_side_data[0].size = 4;
    context->coded_side_data[0].data = static_cast<uint8_t*>(av_malloc(4));
    std::memcpy(context->coded_side_data[0].data, "abcd", 4);

    StreamHolder holder;
    AVStream* output = holder.stream();
    CopyContextToStream(output, context);
    EXPECT_EQ(output->codecpar->width, 32);
    EXPECT_TRUE(SameRational(output->time_base, {1001, 30000}));
    // Both rates are the inverse of the time base: 1001/30000 seconds for a frame means 30000/1001
    // frames per second.
    EXPECT_TRUE(SameRational(output->avg_frame_rate, {30000, 1001}));
    EXPECT_TRUE(SameRational(output->r_frame_rate, {30000, 1001}));
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(output, AV_PKT_DATA_CPB_PROPERTIES, &size);
    ASSERT_NE(data, nullptr);
    // The text is built with the returned size, as the four bytes have no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "abcd");
    avcodec_free_context(&context);
}

namespace {

// Unlike an exact match, this finds a key in any case, so "title" below also matches an entry
// stored as TITLE.
std::string Tag(const AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
    return e != nullptr ? e->value : "<none>";
}

class TransferMetadataTest : public media_fixtures::MediaFixture {
protected:
    // An output of `name` with one audio stream, not yet opened.
    void OpenOutput(MCMuxerBase& muxer, const std::string& name) {
        // ASSERT leaves only this helper, not the test that called it, and it needs a function
        // returning void.
        ASSERT_EQ(muxer.InitOutputFmt(PathIn(name).string(), nullptr), 0) << muxer.error.message;
        AVStream* stream = avformat_new_stream(muxer.formatContext, nullptr);
        ASSERT_NE(stream, nullptr);
        // The type is enough to mark the stream as audio; these tests write no header, so no codec
        // has to be set.
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    }
};

}  // namespace

TEST_F(TransferMetadataTest, OggCommentsReachContainerAndAudioStream) {
    media_fixtures::ClipSpec spec;
    spec.video = false;
    spec.seconds = 0.5;
    spec.audioCodec = "libvorbis";
    // The tags are put on the audio stream and not on the container, and the test expects them in
    // both places of the output.
    spec.extraArgs = {"-metadata:s:a:0", "TITLE=源标题", "-metadata:s:a:0", "ARTIST=someone"};
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(Clip("tagged.ogg", spec).string(), nullptr), 0);
    ASSERT_GE(demuxer.bestAudio, 0);

    // The two names cover both text encodings: "wav" takes the OEM code page and "mka" takes
    // UTF-8.
    for (const char* name : {"out.mka", "out.wav"}) {
        SCOPED_TRACE(name);
        MCMuxerBase muxer;
        OpenOutput(muxer, name);
        // New options are made for each output because the transfer adds the source's tags to
        // options.metadata. Reused ones would already hold ARTIST in the second round.
        EngineOptions options;
        options.metadata[L"TITLE"] = L"用户标题";
        EXPECT_GE(TransferMetadata(options, demuxer, muxer), 0);
        const AVDictionary* container = muxer.formatContext->metadata;
        const AVDictionary* audio = muxer.formatContext->streams[0]->metadata;
        // The user's tag wins; the OEM code page of "wav" outputs is UTF-8 here.
        EXPECT_EQ(Tag(container, "TITLE"), "用户标题");
        EXPECT_EQ(Tag(container, "ARTIST"), "someone");
        EXPECT_EQ(Tag(audio, "TITLE"), "用户标题");
        EXPECT_EQ(Tag(audio, "ARTIST"), "someone");
        EXPECT_EQ(options.metadata[L"ARTIST"], L"someone") << "source tags join the options";
    }
}

// The counterpart to the Ogg case: here the title sits on the container and the language on the
// audio stream, and each must stay at its own level.
TEST_F(TransferMetadataTest, OtherInputsGiveContainerTagsToTheContainer) {
    media_fixtures::ClipSpec spec;
    spec.seconds = 0.5;
    spec.extraArgs = {"-metadata", "title=片名", "-metadata:s:a:0", "language=eng"};
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(Clip("tagged.mkv", spec).string(), nullptr), 0);
    MCMuxerBase muxer;
    OpenOutput(muxer, "out.mp4");
    EngineOptions options;
    EXPECT_GE(TransferMetadata(options, demuxer, muxer), 0);
    const AVDictionary* audio = muxer.formatContext->streams[0]->metadata;
    EXPECT_EQ(Tag(muxer.formatContext->metadata, "title"), "片名");
    EXPECT_EQ(Tag(audio, "title"), "<none>") << "container tags stay on the container";
    EXPECT_EQ(Tag(audio, "language"), "eng");
}
