// Pictures are decoded and text measured on worker threads at the same time.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SBitmap.h"
#include "SPangoTextMeasurer.h"

using namespace SOUI;

TEST(BitmapDecodeThreadTest, WorkersDecodeAndMeasureInParallel) {
    SBitmapPtr src = SBitmap::Create(8, 8);
    cairo_t* cr = cairo_create(src.get());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    ASSERT_TRUE(SBitmap::EncodePng(src.get(), &png));

    constexpr int kWorkers = 4;
    std::vector<uint32_t> pixels(kWorkers, 0);
    std::vector<int> widths(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            for (int n = 0; n < 10; ++n) {
                SBitmapPtr bmp = SBitmap::Decode(png);
                pixels[i] = bmp != nullptr ? SBitmap::GetPixel(bmp.get(), 4, 4) : 0;
            }
            widths[i] = SPangoTextMeasurer().MeasureLine(L"转换 PDF", 14).cx;
        });
    }
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(pixels[i], 0xFFFF0000u);
        EXPECT_EQ(widths[i], widths[0]);
        EXPECT_GT(widths[i], 0);
    }
}
