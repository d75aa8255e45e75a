/*
 * Runs MCAudioConvertBase the way a transcoder would: parameters first, then Init with a decoder
 * and an encoder context, then frames in through SendFrameConvert and out through GetFrameConvert.
 * EAGAIN asks for more input; after Reset the rest is drained until AVERROR_EOF. Most inputs are
 * generated tones or constants, so sample counts, times and peaks can be worked out by hand. The
 * tests cover frame sizing, format changes in mid-stream, gaps in the times, the tempo, volume and
 * mix effects, and the error record.
 */
#include "MCAudioConvertBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "AvPointers.h"
#include "ConverterParams.h"
#include "EncoderTestSupport.h"
#include "MediaFixtures.h"
#include "TempDir.h"

namespace {

using av_pointers::FramePtr;
using encoder_test::ContextPtr;

constexpr double kPi = 3.14159265358979323846;

// An opened encoder: frame size, formats and layout as FFmpeg gives them.
ContextPtr OpenEncoder(const char* name, int rate, int channels, AVSampleFormat format) {
    ContextPtr c = encoder_test::NewAudioContext(name, rate, channels, format, 128000);
    // One tick per sample, so pts values compare directly with sample counts.
    c->time_base = AVRational{1, rate};
    EXPECT_EQ(avcodec_open2(c.get(), c->codec, nullptr), 0) << name;
    return c;
}

// A decoder context as the decoder fills it before the first frame.
ContextPtr DecoderContext(int rate, int channels, AVSampleFormat format) {
    // Without a codec this context cannot decode; it just carries the rate, format and layout that
    // Init is given.
    ContextPtr c(avcodec_alloc_context3(nullptr));
    c->sample_rate = rate;
    c->sample_fmt = format;
    av_channel_layout_default(&c->ch_layout, channels);
    return c;
}

// Planar float samples: `value(channel, i)` for sample i.
template <class F>
FramePtr PlanarFrame(int samples, int rate, int channels, int64_t pts, F value) {
    FramePtr f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = rate;
    f->nb_samples = samples;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int c = 0; c < channels; ++c) {
        auto* data = reinterpret_cast<float*>(f->extended_data[c]);
        for (int i = 0; i < samples; ++i) data[i] = value(c, i);
    }
    return f;
}

FramePtr Tone(int samples, int rate, int channels, int64_t pts, double amplitude = 0.5,
              double frequency = 440.0) {
    return PlanarFrame(samples, rate, channels, pts, [&](int, int i) {
        // The phase comes from pts + i, so frames with consecutive times join into one unbroken
        // sine. Each channel gets the same tone.
        return float(amplitude * std::sin(2 * kPi * frequency * double(pts + i) / rate));
    });
}

// Everything the converter hands out until it asks for more (or ends).
std::vector<FramePtr> Drain(MCAudioConvertBase& converter, int* last) {
    // The loop ends on the first nonzero code and leaves it in last. That may be EAGAIN,
    // AVERROR_EOF or a real failure, so a caller that cares must check it.
    std::vector<FramePtr> frames;
    for (;;) {
        // A new frame each turn, because the filled one is moved into the list.
        FramePtr out(av_frame_alloc());
        *last = converter.GetFrameConvert(out.get());
        if (*last != 0) return frames;
        frames.push_back(std::move(out));
    }
}

// Peak of channel 0 of planar float frames, skipping the first `skip` samples.
float Peak(const std::vector<FramePtr>& frames, int64_t skip = 0) {
    float peak = 0;
    // Runs on across frames, so skip counts from the start of the whole output. With one channel,
    // packed and planar floats have the same layout, so mono packed output can be measured here
    // too.
    int64_t index = 0;
    for (const FramePtr& f : frames) {
        const auto* data = reinterpret_cast<const float*>(f->extended_data[0]);
        for (int i = 0; i < f->nb_samples; ++i, ++index)
            if (index >= skip) peak = std::max(peak, std::fabs(data[i]));
    }
    return peak;
}

int64_t SampleCount(const std::vector<FramePtr>& frames) {
    int64_t n = 0;
    for (const FramePtr& f : frames) n += f->nb_samples;
    return n;
}

// Members are destroyed in reverse order, so the converter goes before the two contexts whose raw
// pointers it was given. Keep it last.
struct Pipeline {
    ContextPtr decoder;
    ContextPtr encoder;
    MCAudioConvertBase converter;
};

// Decoder and encoder get the same rate, so samples in and out count alike unless an effect
// changes the tempo. Init already builds the filter chain, so SetParams has to be called before
// this.
int Start(Pipeline& p, int rate, int channels, const char* encoder = "aac",
          AVSampleFormat encoderFormat = AV_SAMPLE_FMT_FLTP, int outChannels = 2) {
    p.decoder = DecoderContext(rate, channels, AV_SAMPLE_FMT_FLTP);
    p.encoder = OpenEncoder(encoder, rate, outChannels, encoderFormat);
    return p.converter.Init(p.decoder.get(), p.encoder.get(), -1);
}

AudioConvertParams ParamsFrom(const FilterParams& filter) {
    AudioConvertParams audio;
    BuildConverterParams(filter, 0, false, "", nullptr, &audio);
    return audio;
}

}  // namespace

// The limit is strict. With 1024 samples buffered the answer is EAGAIN; one more makes 1025, which
// releases a frame of 1024 and leaves one sample behind.
TEST(MCAudioConvertBaseTest, HandsOutAFrameOnlyWhenMoreThanTheFrameSizeIsBuffered) {
    Pipeline p;
    ASSERT_EQ(Start(p, 44100, 2), 0);
    EXPECT_EQ(p.converter.FrameSize(), 1024);
    FramePtr in = Tone(1024, 44100, 2, 0);
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    FramePtr out(av_frame_alloc());
    EXPECT_EQ(p.converter.GetFrameConvert(out.get()), AVERROR(EAGAIN));

    in = Tone(1, 44100, 2, 1024);
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    ASSERT_EQ(p.converter.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 1024);
    EXPECT_EQ(out->pts, 0);
    EXPECT_EQ(out->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(out->ch_layout.nb_channels, 2);
    EXPECT_EQ(p.converter.GetFrameConvert(out.get()), AVERROR(EAGAIN));
}

TEST(MCAudioConvertBaseTest, ResetDrainsTheRestAsOneFullFrameEndingInSilence) {
    Pipeline p;
    ASSERT_EQ(Start(p, 44100, 2), 0);
    FramePtr in = PlanarFrame(300, 44100, 2, 0, [](int, int) { return 0.25f; });
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    // Ends the input, after which a remainder shorter than a frame may leave too.
    p.converter.Reset();

    FramePtr out(av_frame_alloc());
    ASSERT_EQ(p.converter.GetFrameConvert(out.get()), 0);
    ASSERT_EQ(out->nb_samples, 1024);
    for (int c = 0; c < 2; ++c) {
        const auto* data = reinterpret_cast<const float*>(out->extended_data[c]);
        EXPECT_FLOAT_EQ(data[0], 0.25f);
        EXPECT_FLOAT_EQ(data[299], 0.25f);
        // Largest and smallest both being zero proves that each of the 1024 - 300 = 724 added
        // samples is silent.
        EXPECT_EQ(*std::max_element(data + 300, data + 1024), 0.0f);
        EXPECT_EQ(*std::min_element(data + 300, data + 1024), 0.0f);
    }
    EXPECT_EQ(p.converter.GetFrameConvert(out.get()), AVERROR_EOF);
    // The end is a lasting state: asking again gives the same answer.
    EXPECT_EQ(p.converter.GetFrameConvert(out.get()), AVERROR_EOF);
}

TEST(MCAudioConvertBaseTest, EncoderWithoutFrameSizeGetsFramesOf2048InItsOwnFormat) {
    Pipeline p;
    ASSERT_EQ(Start(p, 44100, 2, "pcm_s16le", AV_SAMPLE_FMT_S16), 0);
    EXPECT_EQ(p.converter.FrameSize(), 2048);
    // 4097 is 2 * 2048 + 1. With 4096 the strict limit would hold the second frame back.
    FramePtr in = Tone(4097, 44100, 2, 0);
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    int last = 0;
    std::vector<FramePtr> frames = Drain(p.converter, &last);
    EXPECT_EQ(last, AVERROR(EAGAIN));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->nb_samples, 2048);
    EXPECT_EQ(frames[0]->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(frames[1]->pts, 2048);
}

TEST(MCAudioConvertBaseTest, MoreThanEightChannelsAreReducedBeforeTheEncodersLayout) {
    // The resampler alone cannot fold ten channels known only by count into stereo: the chain
    // needs the channel reduction the converter puts first.
    for (int channels : {10, 8}) {
        SCOPED_TRACE(channels);
        Pipeline p;
        ASSERT_EQ(Start(p, 44100, channels), 0);
        FramePtr in = Tone(4096, 44100, channels, 0);
        ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
        int last = 0;
        std::vector<FramePtr> frames = Drain(p.converter, &last);
        // 4096 samples are four times 1024, but the last 1024 do not exceed the frame size and
        // stay buffered.
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0]->ch_layout.nb_channels, 2);
        EXPECT_GT(Peak(frames), 0.1f);
    }
    // The counter-check: the same conversion without the reduction must fail to start. If it ever
    // succeeds, the loop above no longer proves that the reduction is needed.
    QAE::IAELinkerFfmpeg* bare = QAE::__gnrLinkerFfmpeg();
    bare->SetFormats(0, AV_SAMPLE_FMT_FLTP, 10, 44100, AV_SAMPLE_FMT_FLTP, 2, 44100);
    EXPECT_NE(bare->Run(true), 0);
    QAE::__releaseLinker(&bare);
}

TEST(MCAudioConvertBaseTest, LayoutDisagreeingWithTheChannelCountIsTakenAsUnknown) {
    Pipeline p;
    ASSERT_EQ(Start(p, 44100, 2), 0);
    FramePtr in = Tone(2048, 44100, 2, 0);
    // Changes the mask alone; nb_channels stays 2 while the mask now has six bits.
    in->ch_layout.u.mask = AV_CH_LAYOUT_5POINT1;  // says six, carries two
    const auto before = p.converter.Filter();
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    EXPECT_NE(p.converter.Filter(), before);  // layout 0 differs from the decoder's stereo
    int last = 0;
    // Of 2048 samples, the first 1024 come out and the other 1024 wait for more input.
    EXPECT_EQ(Drain(p.converter, &last).size(), 1u);
}

TEST(MCAudioConvertBaseTest, RateChangeMidFileRebuildsTheChainAndTimesKeepRising) {
    Pipeline p;
    ASSERT_EQ(Start(p, 44100, 2), 0);
    int64_t lastPts = -1;
    int last = 0;
    // Keeps lastPts across both halves, so a time that jumps back when the chain is rebuilt fails
    // here.
    const auto collect = [&] {
        for (FramePtr& f : Drain(p.converter, &last)) {
            EXPECT_GT(f->pts, lastPts);
            lastPts = f->pts;
        }
    };
    for (int64_t pts = 0; pts < 44100; pts += 4410) {
        FramePtr in = Tone(4410, 44100, 2, pts);
        ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
        collect();
    }
    // Ten frames of 4410 samples make one second, counted in ticks of the input rate.
    EXPECT_EQ(p.converter.NextTime(), 44100);
    const auto before = p.converter.Filter();
    // These times count in 1/48000 s, so 48000 is the same moment as 44100 before the change, and
    // the sound continues without a gap.
    for (int64_t pts = 48000; pts < 96000; pts += 4800) {
        FramePtr in = Tone(4800, 48000, 2, pts);
        ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
        if (pts == 48000) {
            EXPECT_NE(p.converter.Filter(), before);
            // The expected next time has moved to the new rate: one second is now 48000, plus the
            // 4800 samples just sent gives 52800.
            EXPECT_EQ(p.converter.NextTime(), 48000 + 4800);
        }
        collect();
    }
    // The encoder runs at 44100: the second second starts near 44100 output samples.
    EXPECT_GE(lastPts, 44100 + 44100 - 2 * 1024 - 1024);
}

// At 44100 Hz a tenth of a second is 4410 samples, so a gap of 8820 lies above the limit and 2205
// below it. A filled case buffers 1000 + 8820 + 1000 = 10820 samples; a closed one just the 2000
// that were sent.
TEST(MCAudioConvertBaseTest, GapFillingAddsSilenceOnlyForGapsAboveATenthOfASecond) {
    const struct {
        const char* name;
        bool fill;
        int64_t gap;
        int64_t wantBuffered;  // after frames of 1000 at `first` and at first + 1000 + gap
        // The time expected for the following input frame. It parts from the buffered count when
        // the first frame is late and gets no silence: 2000 samples buffered, but next time 8820 +
        // 2000 = 10820.
        int64_t wantNext;
        int64_t first = 0;
        // When set, a start at 441000, ten seconds in, is kept as a time and not turned into ten
        // seconds of silence.
        bool keepsSourceTimes = false;
    } kCases[] = {
        {"0.2 s filled", true, 8820, 2000 + 8820, 2000 + 8820},
        {"0.05 s closed", true, 2205, 2000, 2000},
        // The chain counts samples: a hole inside the sound is filled whatever the switch says.
        {"filling off still keeps a hole as silence", false, 8820, 2000 + 8820, 2000 + 8820},
        {"filling off: no silence before a late first frame", false, 0, 2000, 8820 + 2000, 8820},
        {"an overlap is pushed back", true, -500, 2000, 2000},
        {"silence before a late first frame", true, 0, 8820 + 2000, 8820 + 2000, 8820},
        {"kept source times: none before the first frame", true, 8820, 2000 + 8820, 441000 + 2000 + 8820, 441000,
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.converter.SetFillGaps(c.fill);
        AudioConvertParams params;
        params.keepsSourceTimes = c.keepsSourceTimes;
        p.converter.SetParams(params);
        ASSERT_EQ(Start(p, 44100, 2, "pcm_s16le", AV_SAMPLE_FMT_S16), 0);
        FramePtr first = Tone(1000, 44100, 2, c.first);
        // A negative gap makes this frame overlap the first: with -500 it claims to start at 500
        // but is placed at 1000.
        FramePtr second = Tone(1000, 44100, 2, c.first + 1000 + c.gap);
        ASSERT_EQ(p.converter.SendFrameConvert(first.get()), 0);
        ASSERT_EQ(p.converter.SendFrameConvert(second.get()), 0);
        // No frame has been fetched and the rate is unchanged, so the buffer holds exactly the
        // samples sent plus the silence added.
        EXPECT_EQ(p.converter.Filter()->linker->BufferedSamples(), c.wantBuffered);
        EXPECT_EQ(p.converter.NextTime(), c.wantNext);
    }
}

TEST(MCAudioConvertBaseTest, TempoVolumeAndMixShapeTheSound) {
    testing_support::TempDir dir;
    // The space and quotes in the name must reach the mix effect unchanged, or the file would not
    // be found.
    const auto mixFile = dir.path() / "mix 'tone'.wav";
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=0.3", mixFile.string()}));

    // One second of input gives 44100 / 2 = 22050 samples at tempo 2 and 44100 / 0.25 = 176400 at
    // 0.25. atempo takes no factor below 0.5, so 0.25 is reached as 0.5 * 0.5. FFmpeg's sine
    // source has a peak of 1/8, hence the 0.125 for the mix over silence.
    const struct {
        const char* name;
        FilterParams filter;
        double amplitude;
        int64_t wantSamples;  // within 2048 samples or 2 % (atempo loses a little at its ends)
        float wantPeak;       // within 0.05
    } kCases[] = {
        {"tempo 2 halves the duration", [] { FilterParams f; f.speed = 2.0; return f; }(), 0.5, 22050, 0.5f},
        {"tempo 0.25 is chained", [] { FilterParams f; f.speed = 0.25; return f; }(), 0.5, 176400, 0.5f},
        {"volume 0.5 halves the peak", [] { FilterParams f; f.volume = 0.5; return f; }(), 0.8, 44100, 0.4f},
        {"a mix adds its tone to silence", [&] { FilterParams f; f.mixFile = mixFile.string(); return f; }(), 0.0,
         44100, 0.125f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.converter.SetParams(ParamsFrom(c.filter));
        ASSERT_EQ(Start(p, 44100, 1, "pcm_f32le", AV_SAMPLE_FMT_FLT, 1), 0);
        for (int64_t pts = 0; pts < 44100; pts += 4410) {
            FramePtr in = Tone(4410, 44100, 1, pts, c.amplitude);
            ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
        }
        p.converter.Reset();
        int last = 0;
        std::vector<FramePtr> frames = Drain(p.converter, &last);
        EXPECT_EQ(last, AVERROR_EOF);
        // The last frame is padded to 2048, so 44100 samples come out as 22 * 2048 = 45056, within
        // the fixed margin. For the longest case 2 percent is wider: 3528.
        EXPECT_NEAR(double(SampleCount(frames)), double(c.wantSamples),
                    std::max(2048.0, 0.02 * double(c.wantSamples)));
        EXPECT_NEAR(Peak(frames, 2048), c.wantPeak, 0.05f);
    }
}

TEST(MCAudioConvertBaseTest, MixPlaysOnlyFromItsStartForItsLengthAndLoops) {
    testing_support::TempDir dir;
    const auto mixFile = dir.path() / "混音.wav";
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=0.1", mixFile.string()}));
    FilterParams filter;
    filter.mixFile = mixFile.string();
    // 250000 µs is sample 11025 and 750000 µs is sample 33075. The range of half a second is five
    // times as long as the 0.1 s file, so the file has to loop.
    filter.mixStart = 250000;  // µs
    filter.mixEnd = 750000;
    filter.mixVolume = 2.0;
    Pipeline p;
    p.converter.SetParams(ParamsFrom(filter));
    ASSERT_EQ(Start(p, 44100, 1, "pcm_f32le", AV_SAMPLE_FMT_FLT, 1), 0);
    // Silent input, so whatever is heard in the output comes from the mix.
    FramePtr in = PlanarFrame(44100, 44100, 1, 0, [](int, int) { return 0.0f; });
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    p.converter.Reset();
    int last = 0;
    std::vector<float> all;
    for (FramePtr& f : Drain(p.converter, &last)) {
        const auto* data = reinterpret_cast<const float*>(f->extended_data[0]);
        // Joining the frames makes an index into the list a position in time.
        all.insert(all.end(), data, data + f->nb_samples);
    }
    ASSERT_GE(all.size(), 44100u);
    const auto peakIn = [&](size_t from, size_t to) {
        float peak = 0;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(all[i]));
        return peak;
    };
    // Exactly zero, not nearly: the mix must not start even one sample early, and the check at the
    // end asks the same after sample 33075.
    EXPECT_EQ(peakIn(0, 11025), 0.0f);
    EXPECT_NEAR(peakIn(11025, 33075), 0.25f, 0.03f);   // looped 0.1 s tone at 0.125 × 2
    EXPECT_NEAR(peakIn(30000, 33000), 0.25f, 0.03f);   // still playing after the file's end
    EXPECT_EQ(peakIn(33075, 44100), 0.0f);
}

TEST(MCAudioConvertBaseTest, MissingMixFileFailsTheChainWithAnIoError) {
    FilterParams filter;
    filter.mixFile = "/nonexistent/mix.wav";
    Pipeline p;
    p.converter.SetParams(ParamsFrom(filter));
    // The file is opened while Init builds the chain, so the failure appears here and not at the
    // first frame. The error record names the inner step, ConfigureFilter, and not Init.
    EXPECT_EQ(Start(p, 44100, 2), AVERROR(EIO));
    EXPECT_EQ(p.converter.error.function, "MCAudioConvertBase::ConfigureFilter");
    EXPECT_EQ(p.converter.error.message, "IO端口异常");
}

TEST(MCAudioConvertBaseTest, LateStartingAudioKeepsItsOffsetAtTheOutputRate) {
    Pipeline p;
    p.decoder = DecoderContext(48000, 2, AV_SAMPLE_FMT_FLTP);
    p.encoder = OpenEncoder("aac", 44100, 2, AV_SAMPLE_FMT_FLTP);
    ASSERT_EQ(p.converter.Init(p.decoder.get(), p.encoder.get(), -1), 0);
    // 48000 ticks at 48000 Hz are one second, which is 44100 ticks at the encoder's rate. The 4800
    // samples become about 4410, enough to release a frame of 1024.
    FramePtr in = Tone(4800, 48000, 2, 48000);  // starts at 1 s
    ASSERT_EQ(p.converter.SendFrameConvert(in.get()), 0);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(p.converter.GetFrameConvert(out.get()), 0);
    // The late start is kept as a time; without silence put before it, the first frame out carries
    // the offset itself.
    EXPECT_EQ(out->pts, 44100);
    EXPECT_EQ(out->sample_rate, 44100);
}
