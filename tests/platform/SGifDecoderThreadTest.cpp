// GIFs are decoded on worker threads at the same time, as pictures are: the decoder keeps no
// shared state of its own.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "GifFixture.h"
#include "SGifDecoder.h"

using namespace SOUI;
using gif_fixture::Frame;

TEST(GifDecoderThreadTest, WorkersDecodeInParallel) {
    const std::string gif = gif_fixture::MakeGif(6, 6, {Frame{0, 10}, Frame{2, 20}});
    constexpr int kWorkers = 4;
    std::vector<uint32_t> lastPixel(kWorkers, 0);
    std::vector<int> delaySum(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            for (int n = 0; n < 10; ++n) {
                std::vector<SGifFrame> frames;
                if (!SGifDecoder::Decode(gif, &frames) || frames.size() != 2) return;
                lastPixel[i] = SBitmap::GetPixel(frames[1].bitmap.get(), 3, 3);
                delaySum[i] = frames[0].delayMs + frames[1].delayMs;
            }
        });
    }
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(lastPixel[i], 0xFF0000FFu);
        EXPECT_EQ(delaySum[i], 300);
    }
}
