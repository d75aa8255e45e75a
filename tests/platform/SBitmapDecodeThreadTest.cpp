// Pictures are decoded on worker threads at the same time: making and filling bitmaps is the
// kit's one drawing service that any thread may use (text is measured on the UI thread).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SBitmap.h"

using namespace SOUI;

TEST(BitmapDecodeThreadTest, WorkersDecodeInParallel) {
    SBitmapPtr src = SBitmap::Create(8, 8);
    cairo_t* cr = cairo_create(src.get());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    ASSERT_TRUE(SBitmap::EncodePng(src.get(), &png));

    constexpr int kWorkers = 4;
    std::vector<uint32_t> pixels(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            for (int n = 0; n < 10; ++n) {
                SBitmapPtr bmp = SBitmap::Decode(png);
                pixels[i] = bmp != nullptr ? SBitmap::GetPixel(bmp.get(), 4, 4) : 0;
            }
        });
    }
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(pixels[i], 0xFFFF0000u);
    }
}
