#pragma once
// The encoders behind GdipSaveImageToFile: straight-alpha B, G, R, A rows written as JPEG
// (libjpeg), PNG (libpng) or 24-bit BMP. Used only by GdiPlusFlat.cpp.

#include <cstdint>
#include <string>

#include "GdiPlus.h"

namespace Gdiplus::encode {

struct Pixels {
    int width = 0;
    int height = 0;
    int64_t stride = 0;  // bytes from one row to the next
    const uint8_t* scan0 = nullptr;
    double dpiX = 96.0;
    double dpiY = 96.0;
};

// Each writes `path` (bytes on disk) whole; on failure nothing is left at `path`.
Status SaveJpeg(const Pixels& pixels, const std::string& path);
Status SavePng(const Pixels& pixels, const std::string& path);
Status SaveBmp(const Pixels& pixels, const std::string& path);

}  // namespace Gdiplus::encode
