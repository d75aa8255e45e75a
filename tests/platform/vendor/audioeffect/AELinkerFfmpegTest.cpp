/*
 * Drives an audio effect chain through QAE::IAELinkerFfmpeg with synthetic mono float frames. A
 * chain gets its formats and effects first, then Run(true) starts it, PushFrame feeds input,
 * TakeFrame hands out output of a chosen size, and Run(false) ends the input. The tests check
 * buffering, resampling, timestamps and refusals along that path. Unique pointers with custom
 * deleters own the linkers and frames.
 */
#include "AELinkerFfmpeg.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

struct LinkerRelease {
    // The release function takes the address of a pointer, so it gets that of the local copy;
    // unique_ptr drops its own afterwards.
    void operator()(QAE::IAELinkerFfmpeg* l) const { QAE::__releaseLinker(&l); }
};
using Linker = std::unique_ptr<QAE::IAELinkerFfmpeg, LinkerRelease>;
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// Mono float samples of one value.
Frame Samples(int count, int rate, int64_t pts, float value) {
    Frame f(av_frame_alloc());
    // Format, rate, sample count and layout must be set before av_frame_get_buffer, which sizes
    // the allocation from them.
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = rate;
    f->nb_samples = count;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, 1);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int i = 0; i < count; ++i) reinterpret_cast<float*>(f->data[0])[i] = value;
    return f;
}

Linker Started(int inRate, int outRate) {
    Linker linker(QAE::__gnrLinkerFfmpeg());
    // Input and output differ at most in rate here, so a test with unequal rates exercises the
    // resampler alone.
    linker->SetFormats(0, AV_SAMPLE_FMT_FLT, 1, inRate, AV_SAMPLE_FMT_FLT, 1, outRate);
    EXPECT_EQ(linker->Run(true), 0);
    return linker;
}

}  // namespace

TEST(AELinkerFfmpegTest, PartialTakeIsSizedForTheAskAndPaddedWithSilence) {
    Linker linker = Started(48000, 48000);
    Frame in = Samples(300, 48000, 0, 0.5f);
    ASSERT_EQ(linker->PushFrame(0, in.get()), 0);
    EXPECT_EQ(in->buf[0], nullptr);  // the data was taken
    EXPECT_EQ(linker->BufferedSamples(), 300);
    // Only 300 samples wait, so a full-frame request gets nothing and must leave them queued for
    // the partial take that follows.
    EXPECT_EQ(linker->TakeFrame(1024, false), nullptr);
    Frame out(linker->TakeFrame(1024, true));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->nb_samples, 300);
    out->nb_samples = 1024;  // as the converter counts its last frame
    const auto* data = reinterpret_cast<const float*>(out->data[0]);
    EXPECT_FLOAT_EQ(data[299], 0.5f);
    EXPECT_EQ(data[300], 0.0f);
    EXPECT_EQ(data[1023], 0.0f);
    EXPECT_EQ(linker->TakeFrame(1024, true), nullptr);
}

TEST(AELinkerFfmpegTest, EndOfInputAddsWhatTheResamplerStillHolds) {
    Linker linker = Started(44100, 48000);
    Frame in = Samples(44100, 44100, 0, 0.25f);
    ASSERT_EQ(linker->PushFrame(0, in.get()), 0);
    const int before = linker->BufferedSamples();
    // One second of input makes 48000 output samples, but the resampler keeps its last few until
    // the input ends.
    EXPECT_LT(before, 48000);
    EXPECT_EQ(linker->Run(false), 0);
    EXPECT_NEAR(linker->BufferedSamples(), 48000, 2);
    EXPECT_GT(linker->BufferedSamples(), before);
    Frame late = Samples(10, 44100, 44100, 0.25f);
    EXPECT_EQ(linker->PushFrame(0, late.get()), AVERROR_EOF);
}

TEST(AELinkerFfmpegTest, TimesStartAtTheFirstFrameAtTheOutputRate) {
    Linker linker = Started(44100, 48000);
    // 22050 / 44100 is 0.5 s, which is 24000 at the output rate; the second frame follows 1000
    // samples later.
    Frame in = Samples(44100, 44100, 22050, 0.25f);  // starts at 0.5 s
    ASSERT_EQ(linker->PushFrame(0, in.get()), 0);
    Frame first(linker->TakeFrame(1000, false));
    Frame second(linker->TakeFrame(1000, false));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->pts, 24000);
    EXPECT_EQ(second->pts, 25000);
}

TEST(AELinkerFfmpegTest, EffectsAndFormatsAreCheckedWhenTheChainStarts) {
    EXPECT_EQ(QAE::__gnrEffect(QAE::AEEffectType(3)), nullptr);
    EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_S16P), AV_SAMPLE_FMT_S16P);

    // Without SetFormats the chain has nothing to start with, so Run must fail.
    Linker unset(QAE::__gnrLinkerFfmpeg());
    EXPECT_NE(unset->Run(true), 0);

    Linker running = Started(44100, 44100);
    EXPECT_EQ(running->AddEffect(0, QAE::__gnrEffect(QAE::AE_EFFECT_VOLUME)), -1);  // taken and freed

    Linker mixing(QAE::__gnrLinkerFfmpeg());
    QAE::IAEEffect* mix = QAE::__gnrEffect(QAE::AE_EFFECT_MIX);
    mix->Arg()->SetString("mix_file_name", "/nonexistent/mix.wav");
    // A mix file that does not exist is accepted here; the failure only shows when Run starts the
    // chain.
    ASSERT_EQ(mixing->AddEffect(0, mix), 0);
    mixing->SetFormats(0, AV_SAMPLE_FMT_FLT, 1, 44100, AV_SAMPLE_FMT_FLT, 1, 44100);
    EXPECT_NE(mixing->Run(true), 0);
}
