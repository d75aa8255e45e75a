#include "GdiPlusEncode.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace Gdiplus::encode {

namespace {

// Quality GDI+'s JPEG encoder uses when no parameter is given.
constexpr int kJpegQuality = 75;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

// Closes the file and keeps it only when everything was written.
Status Finish(ScopedFile file, const std::string& path, Status status) {
    const bool closed = std::fclose(file.release()) == 0;
    if (status == Ok && !closed) status = Win32Error;
    if (status != Ok) ::unlink(path.c_str());
    return status;
}

const uint8_t* Row(const Pixels& pixels, int y) { return pixels.scan0 + pixels.stride * y; }

// B, G, R, A to R, G, B; alpha is dropped, as GDI+ does for formats without it.
void ToRgb(const uint8_t* in, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

bool AllOpaque(const Pixels& pixels) {
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* p = Row(pixels, y);
        for (int x = 0; x < pixels.width; ++x) {
            if (p[x * 4 + 3] != 0xFF) return false;
        }
    }
    return true;
}

uint32_t PixelsPerMetre(double dpi) {
    const double value = std::round(dpi / 0.0254);
    if (!(value > 0)) return 0;
    return value >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(value);
}

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Kept free of objects with destructors: a libjpeg error jumps out of it.
bool WriteJpeg(const Pixels& pixels, FILE* file, uint8_t* rgbRow) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;  // dots per inch
    info.X_density = static_cast<UINT16>(std::clamp(std::lround(pixels.dpiX), 1L, 65535L));
    info.Y_density = static_cast<UINT16>(std::clamp(std::lround(pixels.dpiY), 1L, 65535L));
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < pixels.height; ++y) {
        ToRgb(Row(pixels, y), pixels.width, rgbRow);
        JSAMPROW row = rgbRow;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors: a libpng error jumps out of it.
bool WritePng(const Pixels& pixels, FILE* file, bool alpha, uint8_t* rowBuffer) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // libpng refuses sides over a million pixels unless told otherwise; a long picture may be.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, PixelsPerMetre(pixels.dpiX), PixelsPerMetre(pixels.dpiY), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* in = Row(pixels, y);
        if (alpha) {
            for (int x = 0; x < pixels.width; ++x) {
                rowBuffer[x * 4] = in[x * 4 + 2];
                rowBuffer[x * 4 + 1] = in[x * 4 + 1];
                rowBuffer[x * 4 + 2] = in[x * 4];
                rowBuffer[x * 4 + 3] = in[x * 4 + 3];
            }
        } else {
            ToRgb(in, pixels.width, rowBuffer);
        }
        png_write_row(png, rowBuffer);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

ScopedFile Open(const std::string& path) { return ScopedFile(std::fopen(path.c_str(), "wbe")); }

}  // namespace

Status SaveJpeg(const Pixels& pixels, const std::string& path) {
    if (pixels.width > JPEG_MAX_DIMENSION || pixels.height > JPEG_MAX_DIMENSION) return ValueOverflow;
    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(pixels.width) * 3);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    ScopedFile file = Open(path);
    if (!file) return Win32Error;
    const bool written = WriteJpeg(pixels, file.get(), row.data());
    return Finish(std::move(file), path, written ? Ok : Win32Error);
}

Status SavePng(const Pixels& pixels, const std::string& path) {
    const bool alpha = !AllOpaque(pixels);
    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(pixels.width) * 4);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    ScopedFile file = Open(path);
    if (!file) return Win32Error;
    const bool written = WritePng(pixels, file.get(), alpha, row.data());
    return Finish(std::move(file), path, written ? Ok : Win32Error);
}

Status SaveBmp(const Pixels& pixels, const std::string& path) {
    constexpr uint64_t kHeaderBytes = 14 + 40;
    const uint64_t rowBytes = (static_cast<uint64_t>(pixels.width) * 3 + 3) / 4 * 4;
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(pixels.height);
    if (kHeaderBytes + imageBytes > std::numeric_limits<uint32_t>::max()) return ValueOverflow;

    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    PutLe(header, kHeaderBytes + imageBytes, 4);
    PutLe(header, 0, 4);
    PutLe(header, kHeaderBytes, 4);
    PutLe(header, 40, 4);  // BITMAPINFOHEADER
    PutLe(header, static_cast<uint32_t>(pixels.width), 4);
    PutLe(header, static_cast<uint32_t>(pixels.height), 4);  // positive: rows bottom-up
    PutLe(header, 1, 2);
    PutLe(header, 24, 2);
    PutLe(header, 0, 4);  // BI_RGB
    PutLe(header, imageBytes, 4);
    PutLe(header, PixelsPerMetre(pixels.dpiX), 4);
    PutLe(header, PixelsPerMetre(pixels.dpiY), 4);
    PutLe(header, 0, 4);
    PutLe(header, 0, 4);

    std::vector<uint8_t> row;
    try {
        row.assign(rowBytes, 0);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    ScopedFile file = Open(path);
    if (!file) return Win32Error;
    bool written = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    for (int y = pixels.height - 1; y >= 0 && written; --y) {
        const uint8_t* in = Row(pixels, y);
        for (int x = 0; x < pixels.width; ++x) {
            row[x * 3] = in[x * 4];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4 + 2];
        }
        written = std::fwrite(row.data(), 1, row.size(), file.get()) == row.size();
    }
    return Finish(std::move(file), path, written ? Ok : Win32Error);
}

}  // namespace Gdiplus::encode
