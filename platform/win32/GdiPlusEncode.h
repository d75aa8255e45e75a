#pragma once
// The encoders behind GdipSaveImageToFile: straight-alpha B, G, R, A rows written as JPEG
// (libjpeg), PNG (libpng) or 24-bit BMP, either a whole picture at once or band by band for a
// picture too large to hold (the PDF page renderer's long pictures).

#include <cstdint>
#include <memory>
#include <string>

#include "GdiPlus.h"

namespace Gdiplus::encode {

// How a pixel lies in memory: B, G, R, A (GDI+'s 32bppARGB), or three bytes R, G, B or B, G, R
// without alpha, as a renderer that draws three bytes a pixel hands them over.
enum class Layout { kBgra, kRgb, kBgr };

struct Pixels {
    int width = 0;
    int height = 0;
    int64_t stride = 0;  // bytes from one row to the next
    const uint8_t* scan0 = nullptr;
    double dpiX = 96.0;
    double dpiY = 96.0;
    Layout layout = Layout::kBgra;
};

// Each writes `path` (bytes on disk) whole; on failure nothing is left at `path`, and errno
// keeps the reason of a failed write.
Status SaveJpeg(const Pixels& pixels, const std::string& path);
Status SavePng(const Pixels& pixels, const std::string& path);
Status SaveBmp(const Pixels& pixels, const std::string& path);

enum class Format { kJpeg, kPng, kBmp };

// One picture written band by band, top to bottom: the bytes are those the Save functions
// write for the same pixels. Only the current band is held. The file is removed unless Finish
// succeeded. One owner, one thread.
class RowWriter {
public:
    RowWriter();
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Creates `path` for a width x height picture (`pixels` gives the size, resolution and the
    // layout of every band to come; its rows are not read). PNG gets an alpha channel only with
    // `alpha` and B, G, R, A rows; the other formats have none. The bytes written are the same
    // for the same colours in any layout. ValueOverflow when the format cannot hold the size
    // (see Fits).
    Status Begin(Format format, const Pixels& size, bool alpha, const std::string& path);
    // The next pixels.height rows, pixels.width wide, in Begin's layout. Writing more rows
    // than Begin announced fails.
    Status Write(const Pixels& rows);
    // Ends the picture once every row was written, and closes the file.
    Status Finish();

    // False when `format` cannot hold a picture of that size.
    static bool Fits(Format format, int64_t width, int64_t height);

    struct State;  // the open file and the encoder's own state, in the source

private:
    std::unique_ptr<State> m_state;
};

}  // namespace Gdiplus::encode
