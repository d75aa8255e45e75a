/*
 * Checks the stack that turns audio around. Frames go in by rising time and come out last one
 * first, with the samples inside each frame reversed and the times mirrored, so that pts still
 * rises on output. Packed and planar samples are both covered, since they lie differently in
 * memory.
 */
#include "FrameStack.h"

#include <gtest/gtest.h>

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "AvPointers.h"

namespace {

using av_pointers::FramePtr;

// 1024 samples whose values count up from `first` in every channel.
FramePtr Counting(AVSampleFormat format, int64_t pts, int first) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->sample_rate = 44100;
    f->nb_samples = 1024;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, 2);
    // The buffer size comes from the format, sample count and layout, so these must be set before
    // this call.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int i = 0; i < 1024; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The offset of 10000 tells the channels apart. The largest value, 2048 + 1023 + 10000
            // = 13071, fits int16_t.
            const int16_t v = int16_t(first + i + 10000 * c);
            if (format == AV_SAMPLE_FMT_S16P)
                reinterpret_cast<int16_t*>(f->extended_data[c])[i] = v;
            else
                reinterpret_cast<int16_t*>(f->extended_data[0])[2 * i + c] = v;
        }
    }
    return f;
}

// Planar frames have one plane per channel; packed ones interleave both in plane 0, so channel c
// of sample i sits at 2 * i + c.
int16_t Sample(const AVFrame* f, int i, int c) {
    if (f->format == AV_SAMPLE_FMT_S16P) return reinterpret_cast<const int16_t*>(f->extended_data[c])[i];
    return reinterpret_cast<const int16_t*>(f->extended_data[0])[2 * i + c];
}

}  // namespace

TEST(FrameStackTest, AudioComesBackNewestFirstWithMirroredTimesAndReversedSamples) {
    for (AVSampleFormat format : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P}) {
        SCOPED_TRACE(av_get_sample_fmt_name(format));
        FrameStack stack;
        for (int64_t pts : {0, 1024, 2048}) {
            FramePtr f = Counting(format, pts, int(pts));
            ASSERT_EQ(stack.push(f.get()), 0);
            EXPECT_EQ(f->buf[0], nullptr);  // moved in
        }
        const struct { int first; int64_t pts; } kWant[] = {{2048, 0}, {1024, 1024}, {0, 2048}};
        // One frame serves for each pop and still holds the previous result when the next one
        // arrives.
        FramePtr out(av_frame_alloc());
        for (const auto& want : kWant) {
            ASSERT_EQ(stack.pop(out.get()), 0);
            EXPECT_EQ(out->pts, want.pts);
            for (int c = 0; c < 2; ++c) {
                // The first frame out was pushed with values 2048 to 3071, so it starts at 3071
                // and ends at 2048.
                EXPECT_EQ(Sample(out.get(), 0, c), want.first + 1023 + 10000 * c);
                EXPECT_EQ(Sample(out.get(), 1023, c), want.first + 10000 * c);
            }
        }
        EXPECT_EQ(stack.pop(out.get()), AVERROR_EOF);
    }
}

TEST(FrameStackTest, ClearEmptiesAndAnEmptyStackAnswersEof) {
    FrameStack stack;
    FramePtr out(av_frame_alloc());
    EXPECT_EQ(stack.pop(out.get()), AVERROR_EOF);
    FramePtr f = Counting(AV_SAMPLE_FMT_S16, 0, 0);
    ASSERT_EQ(stack.push(f.get()), 0);
    stack.clear();
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(stack.pop(out.get()), AVERROR_EOF);
}
