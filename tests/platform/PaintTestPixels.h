#pragma once
// Pixel helpers shared by the paint tests: colours as GetPixel reports them, and small
// pictures drawn by the test and encoded as PNG resources.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SBitmap.h"
#include "SFixedTextMeasurer.h"
#include "SRenderTarget.h"

namespace paint_test {

// An opaque RGBA colour as 0xAARRGGBB.
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// A `width` x `height` picture painted by `paint`, as PNG bytes.
inline std::string PaintPng(int width, int height, const std::function<void(SOUI::SRenderTarget&)>& paint) {
    SOUI::SBitmapPtr bmp = SOUI::SBitmap::Create(width, height);
    SOUI::SFixedTextMeasurer m;
    {
        SOUI::SRenderTarget rt(bmp.get(), &m);
        paint(rt);
    }
    cairo_surface_flush(bmp.get());
    std::string png;
    EXPECT_TRUE(SOUI::SBitmap::EncodePng(bmp.get(), &png));
    return png;
}

}  // namespace paint_test
