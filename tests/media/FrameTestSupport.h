#pragma once
// Frames the media tests make themselves.

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "AvPointers.h"

namespace frame_test {

// A yuv420p picture of one grey level (chroma neutral), square pixels.
inline av_pointers::FramePtr FlatPicture(int width, int height, int64_t pts, uint8_t luma = 128,
                                         bool interlaced = false) {
    av_pointers::FramePtr f(av_frame_alloc());
    f->width = width;
    f->height = height;
    f->format = AV_PIX_FMT_YUV420P;
    f->pts = pts;
    f->interlaced_frame = interlaced;
    f->sample_aspect_ratio = AVRational{1, 1};
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y) std::fill_n(f->data[p] + y * f->linesize[p], f->linesize[p], p == 0 ? luma : 128);
    }
    return f;
}

}  // namespace frame_test
