/*
 * Drives bitmap subtitles from a stream to a painted BGRA canvas. One test calls the renderer
 * directly on a subtitle built in memory; the others go through files written by the fixtures. For
 * those the order is Open, then OpenDecoder with the picture's size and sample aspect ratio, which
 * settles the canvas size, then Next until it returns AVERROR_EOF. Canvas times and intervals are
 * in microseconds, while a subtitle's display times and the fixtures' cues are in milliseconds.
 */
#include "SubtitleSource.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "AvPointers.h"
#include "MediaFixtures.h"

namespace {

using av_pointers::FramePtr;
using media_fixtures::MediaFixture;

class SubtitleSourceTest : public MediaFixture {};

// A subtitle of two 2 × 2 bitmap rectangles (index 1 = opaque red) at (x, y) and (x2, y2).
struct TwoRects {
    // The members point into the object itself: sub.rects at list, list at rects, and each
    // rectangle at indices and palette. A copy would still point into the object it was made from,
    // so use it where it was constructed.
    AVSubtitle sub{};
    AVSubtitleRect rects[2]{};
    AVSubtitleRect* list[2]{&rects[0], &rects[1]};
    uint8_t indices[4] = {1, 1, 1, 1};
    uint32_t palette[2] = {0, 0xFFFF0000u};
    TwoRects(int x, int y, int x2, int y2, uint32_t endMs) {
        sub.pts = 3000000;
        sub.end_display_time = endMs;
        sub.num_rects = 2;
        sub.rects = list;
        const int at[2][2] = {{x, y}, {x2, y2}};
        for (int i = 0; i < 2; ++i) {
            rects[i].type = SUBTITLE_BITMAP;
            rects[i].x = at[i][0];
            rects[i].y = at[i][1];
            rects[i].w = rects[i].h = 2;
            // One byte per pixel, so a row of two pixels is two bytes and the four indices fill
            // the rectangle.
            rects[i].linesize[0] = 2;
            rects[i].data[0] = indices;
            // FFmpeg passes a bitmap's palette as bytes in data[1], though each entry is a 32-bit
            // 0xAARRGGBB value.
            rects[i].data[1] = reinterpret_cast<uint8_t*>(palette);
        }
    }
};

// linesize counts bytes, so the row offset is added before the cast and x then counts whole
// pixels. On a little-endian machine the BGRA bytes 00 00 FF FF read back as 0xFFFF0000, opaque
// red.
uint32_t Pixel(const AVFrame* f, int x, int y) {
    return reinterpret_cast<const uint32_t*>(f->data[0] + y * f->linesize[0])[x];
}

}  // namespace

TEST_F(SubtitleSourceTest, RenderPaintsRectanglesInsideTheCanvasAndTimesTheCanvas) {
    const struct {
        const char* name;
        uint32_t endMs;
        int64_t wantDuration;
    } kCases[] = {
        {"two seconds", 2000, 2000000},
        {"open end shows 500 ms", 0xFFFFFFFFu, 500000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TwoRects s(1, 1, 9, 9, c.endMs);  // the second passes a 10 × 10 canvas
        FramePtr canvas(av_frame_alloc());
        ASSERT_EQ(RenderBitmapSubtitle(10, 10, s.sub, canvas.get()), 0);
        EXPECT_EQ(canvas->format, AV_PIX_FMT_BGRA);
        EXPECT_EQ(canvas->pts, 3000000);
        EXPECT_EQ(canvas->pkt_duration, c.wantDuration);
        EXPECT_EQ(Pixel(canvas.get(), 1, 1), 0xFFFF0000u);
        EXPECT_EQ(Pixel(canvas.get(), 2, 2), 0xFFFF0000u);
        EXPECT_EQ(Pixel(canvas.get(), 0, 0), 0u);
        // The rectangle would cover columns and rows 9 and 10, of which 9 is still on the canvas.
        // Clipping would have painted this pixel red.
        EXPECT_EQ(Pixel(canvas.get(), 9, 9), 0u);  // skipped, not clipped
    }
    TwoRects s(0, 0, 0, 0, 100);
    EXPECT_EQ(RenderBitmapSubtitle(10, 10, s.sub, nullptr), AVERROR(EINVAL));
}

TEST_F(SubtitleSourceTest, CanvasIsTheStreamsOwnSizeElseTheDisplaySizeOfThePicture) {
    const struct {
        const char* name;
        int streamWidth, streamHeight;
        AVRational sar;
        int wantWidth, wantHeight;
    } kCases[] = {
        {"stream size wins", 720, 480, {1, 1}, 720, 480},
        {"SAR 0/1 gives the frame's width", 0, 0, {0, 1}, 320, 240},
        {"SAR 2/1 doubles it", 0, 0, {2, 1}, 640, 240},
    };
    // The picture is 320 × 240 in each case. Without a stream size the width is scaled by the
    // aspect ratio, 320 × 2 / 1 = 640, and the height stays; 0/1 is FFmpeg's unknown ratio and
    // counts as square.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = PathIn(std::to_string(c.wantWidth) + ".mkv");
        ASSERT_TRUE(media_fixtures::MakeDvdSubtitleFile(file, {{0, 1000, 10, 10, 20, 20}}, c.streamWidth, c.streamHeight));
        SubtitleSource source;
        ASSERT_EQ(source.Open(file.string()), 0);
        EXPECT_TRUE(source.IsBitmap());
        ASSERT_EQ(source.OpenDecoder(320, 240, c.sar), 0);
        EXPECT_EQ(source.CanvasWidth(), c.wantWidth);
        EXPECT_EQ(source.CanvasHeight(), c.wantHeight);
    }
}

TEST_F(SubtitleSourceTest, NextGivesEverySubtitleWithItsIntervalThenEndOfFile) {
    const auto file = PathIn("cues.mkv");
    ASSERT_TRUE(media_fixtures::MakeDvdSubtitleFile(
        file, {{500, 1500, 10, 10, 20, 20}, {2000, 2500, 30, 30, 20, 20}, {4000, 9000, 40, 40, 20, 20}}, 320, 240));
    SubtitleSource source;
    ASSERT_EQ(source.Open(file.string()), 0);
    ASSERT_EQ(source.OpenDecoder(320, 240, AVRational{1, 1}), 0);
    FramePtr canvas(av_frame_alloc());
    const int64_t want[][2] = {{500000, 1500000}, {2000000, 2500000}, {4000000, 9000000}};
    for (const auto& w : want) {
        int64_t start = 0, end = 0;
        ASSERT_EQ(source.Next(canvas.get(), &start, &end), 0);
        EXPECT_EQ(start, w[0]);
        // One such unit is about 11378 µs, so an end rounded by up to a whole unit stays within
        // the tolerance. The start has to match exactly.
        EXPECT_NEAR(double(end), double(w[1]), 12000.0);  // DVD times count 1024/90000 s
    }
    int64_t start = 0, end = 0;
    EXPECT_EQ(source.Next(canvas.get(), &start, &end), AVERROR_EOF);
    // The end of file is repeatable: another call gives the same code.
    EXPECT_EQ(source.Next(canvas.get(), &start, &end), AVERROR_EOF);
}

TEST_F(SubtitleSourceTest, TextStreamIsNotBitmapAndAFileWithoutSubtitlesHasNoStream) {
    const auto srt = PathIn("a.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(srt, {{0, 1000, "x"}}));
    SubtitleSource text;
    ASSERT_EQ(text.Open(srt.string()), 0);
    EXPECT_FALSE(text.IsBitmap());

    media_fixtures::ClipSpec spec;
    spec.audio = false;
    spec.seconds = 0.2;
    const auto video = Clip("v.mkv", spec);
    SubtitleSource none;
    EXPECT_EQ(none.Open(video.string()), AVERROR_STREAM_NOT_FOUND);
    // The failed Open also leaves a message for the user in the demuxer.
    EXPECT_EQ(none.Demuxer().error.message, "未找到对应流");
}
