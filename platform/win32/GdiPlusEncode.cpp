#include "GdiPlusEncode.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// The JPEG encoder reads B, G, R, A rows as they are, through libjpeg-turbo's extended input
// colour spaces, instead of a converted copy of each row.
#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's jpeglib.h is needed (JCS_EXT_BGRX)"
#endif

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

const uint8_t* Row(const Pixels& pixels, int y) { return pixels.scan0 + pixels.stride * y; }

// Rows handed to libjpeg per call.
constexpr int kJpegRowsPerCall = 16;

bool AllOpaque(const Pixels& pixels) {
    if (pixels.layout != Layout::kBgra) return true;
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

constexpr uint64_t kBmpHeaderBytes = 14 + 40;

// BMP rows handed to the kernel per call: a row and its padding take two of the 1024 pieces
// a call may have.
constexpr int kBmpRowsPerCall = 512;
// Bytes handed to the kernel per call, at least one row: on ext4, calls of a few hundred rows
// (megabytes each) took two to three times pdftoppm's system time to fill the page cache with
// large pages; pdftoppm writes 16 KiB at a time.
constexpr uint64_t kBmpBytesPerCall = 16 * 1024;
// Bytes of converted BMP rows held at once (at least one row).
constexpr uint64_t kBmpBandBytes = 256 * 1024;

uint64_t BmpRowBytes(int64_t width) { return (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4; }

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> BmpHeader(const Pixels& pixels) {
    const uint64_t imageBytes = BmpRowBytes(pixels.width) * static_cast<uint64_t>(pixels.height);
    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    PutLe(header, kBmpHeaderBytes + imageBytes, 4);
    PutLe(header, 0, 4);
    PutLe(header, kBmpHeaderBytes, 4);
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
    return header;
}

}  // namespace

struct RowWriter::State {
    Format format = Format::kPng;
    std::string path;
    ScopedFile file;
    int width = 0;
    int height = 0;
    int written = 0;  // rows so far
    Layout layout = Layout::kBgra;
    bool alpha = false;
    bool finished = false;
    std::vector<uint8_t> row;  // converted BMP rows, whole rows

    jpeg_compress_struct jpeg{};
    JpegError jpegError{};
    bool jpegMade = false;

    png_structp png = nullptr;
    png_infop pngInfo = nullptr;

    // The errno of a failed write outlives the clean-up, so the caller can tell a full disk.
    ~State() {
        const int err = errno;
        if (jpegMade) jpeg_destroy_compress(&jpeg);
        if (png) png_destroy_write_struct(&png, &pngInfo);
        if (!finished) {
            file.reset();
            if (!path.empty()) ::unlink(path.c_str());
        }
        errno = err;
    }
};

namespace {

// The libjpeg and libpng steps are kept free of objects with destructors: an error jumps out.
bool JpegStart(RowWriter::State& s, const Pixels& size) {
    s.jpeg.err = jpeg_std_error(&s.jpegError.manager);
    s.jpegError.manager.error_exit = JpegErrorExit;
    if (setjmp(s.jpegError.jump)) return false;
    jpeg_create_compress(&s.jpeg);
    s.jpegMade = true;
    jpeg_stdio_dest(&s.jpeg, s.file.get());
    s.jpeg.image_width = static_cast<JDIMENSION>(size.width);
    s.jpeg.image_height = static_cast<JDIMENSION>(size.height);
    // Alpha is dropped, as GDI+ does for formats without it; the encoded bytes are those of
    // the same pixels given as R, G, B.
    s.jpeg.input_components = s.layout == Layout::kBgra ? 4 : 3;
    s.jpeg.in_color_space = s.layout == Layout::kBgra ? JCS_EXT_BGRX
                            : s.layout == Layout::kBgr ? JCS_EXT_BGR
                                                       : JCS_RGB;
    jpeg_set_defaults(&s.jpeg);
    jpeg_set_quality(&s.jpeg, kJpegQuality, TRUE);
    s.jpeg.write_JFIF_header = TRUE;
    s.jpeg.density_unit = 1;  // dots per inch
    s.jpeg.X_density = static_cast<UINT16>(std::clamp(std::lround(size.dpiX), 1L, 65535L));
    s.jpeg.Y_density = static_cast<UINT16>(std::clamp(std::lround(size.dpiY), 1L, 65535L));
    jpeg_start_compress(&s.jpeg, TRUE);
    return true;
}

bool JpegRows(RowWriter::State& s, const Pixels& rows) {
    if (setjmp(s.jpegError.jump)) return false;
    JSAMPROW pointers[kJpegRowsPerCall];
    for (int y = 0; y < rows.height;) {
        const int count = std::min(kJpegRowsPerCall, rows.height - y);
        // libjpeg only reads the rows; its interface is not const.
        for (int i = 0; i < count; ++i) pointers[i] = const_cast<JSAMPROW>(Row(rows, y + i));
        const JDIMENSION taken = jpeg_write_scanlines(&s.jpeg, pointers, static_cast<JDIMENSION>(count));
        if (taken == 0) return false;  // a file destination never suspends
        y += static_cast<int>(taken);
    }
    return true;
}

bool JpegEnd(RowWriter::State& s) {
    if (setjmp(s.jpegError.jump)) return false;
    jpeg_finish_compress(&s.jpeg);
    return true;
}

bool PngStart(RowWriter::State& s, const Pixels& size) {
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!s.png) return false;
    s.pngInfo = png_create_info_struct(s.png);
    if (!s.pngInfo || setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file.get());
    // libpng refuses sides over a million pixels unless told otherwise; a long picture may be.
    png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(s.png, s.pngInfo, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
                 s.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(s.png, s.pngInfo, PixelsPerMetre(size.dpiX), PixelsPerMetre(size.dpiY), PNG_RESOLUTION_METER);
    png_write_info(s.png, s.pngInfo);
    // libpng takes the rows as they are: it drops the fourth byte of B, G, R, A rows when the
    // picture has no alpha (alpha is dropped, as GDI+ does) and swaps blue and red.
    if (s.layout == Layout::kBgra && !s.alpha) png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    if (s.layout != Layout::kRgb) png_set_bgr(s.png);
    return true;
}

bool PngRows(RowWriter::State& s, const Pixels& rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    for (int y = 0; y < rows.height; ++y) png_write_row(s.png, Row(rows, y));
    return true;
}

bool PngEnd(RowWriter::State& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_write_end(s.png, s.pngInfo);
    return true;
}

// One row as a BMP stores it: B, G, R. B, G, R rows are copied whole; the row's padding
// stays zero.
void ToBmpRow(Layout layout, const uint8_t* in, int width, uint8_t* out) {
    if (layout == Layout::kBgr) {
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
        return;
    }
    const int step = layout == Layout::kBgra ? 4 : 3;
    const int blue = layout == Layout::kRgb ? 2 : 0;
    for (int x = 0; x < width; ++x, in += step, out += 3) {
        out[0] = in[blue];
        out[1] = in[1];
        out[2] = in[2 - blue];
    }
}

// Writes all of `iov` at `at`, going on after a short write.
bool WriteAllAt(int fd, iovec* iov, int count, uint64_t at) {
    while (count > 0) {
        const ssize_t done = ::pwritev(fd, iov, count, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += static_cast<uint64_t>(done);
        for (size_t left = static_cast<size_t>(done); left > 0;) {
            const size_t used = std::min(left, iov->iov_len);
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + used;
            iov->iov_len -= used;
            left -= used;
            if (iov->iov_len == 0) ++iov, --count;
        }
        while (count > 0 && iov->iov_len == 0) ++iov, --count;
    }
    return true;
}

// BMP rows lie bottom-up: a band goes before the rows above it, last row first. B, G, R rows
// go to the file straight from the caller's pixels, others through a converted band; a few
// hundred rows a call instead of a copy and a call or two for every row.
bool BmpRows(RowWriter::State& s, const Pixels& rows) {
    const uint64_t rowBytes = BmpRowBytes(rows.width);
    const uint64_t pixelBytes = static_cast<uint64_t>(rows.width) * 3;
    const uint64_t below = static_cast<uint64_t>(s.height - s.written - rows.height);
    uint64_t at = kBmpHeaderBytes + below * rowBytes;
    if (at + rowBytes * static_cast<uint64_t>(rows.height) > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    if (std::fflush(s.file.get()) != 0) return false;  // the header goes first
    const int fd = ::fileno(s.file.get());
    static const uint8_t kPadding[4] = {};
    const bool direct = rows.layout == Layout::kBgr;
    const int bandRows = static_cast<int>(s.row.size() / rowBytes);
    const int callRows =
        static_cast<int>(std::clamp<uint64_t>(kBmpBytesPerCall / rowBytes, 1, static_cast<uint64_t>(kBmpRowsPerCall)));
    std::vector<iovec> iov;
    iov.reserve(kBmpRowsPerCall * 2);
    for (int y = rows.height - 1; y >= 0;) {
        const int count = std::min({y + 1, callRows, direct ? callRows : bandRows});
        iov.clear();
        for (int i = 0; i < count; ++i, --y) {
            const uint8_t* row = Row(rows, y);
            if (!direct) {
                uint8_t* out = s.row.data() + rowBytes * static_cast<uint64_t>(i);
                ToBmpRow(rows.layout, row, rows.width, out);
                row = out;
            }
            iov.push_back({const_cast<uint8_t*>(row), static_cast<size_t>(direct ? pixelBytes : rowBytes)});
            if (direct && rowBytes > pixelBytes) {
                iov.push_back({const_cast<uint8_t*>(kPadding), static_cast<size_t>(rowBytes - pixelBytes)});
            }
        }
        if (!WriteAllAt(fd, iov.data(), static_cast<int>(iov.size()), at)) return false;
        at += rowBytes * static_cast<uint64_t>(count);
    }
    return true;
}

// `path` created or emptied for writing. An empty file (the hidden one an output was given) is
// not truncated: on ext4 a truncation to nothing makes the close push the whole file to the
// disk at once, which a picture of many megabytes waits for.
ScopedFile OpenEmpty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    ScopedFile file;
    if (::fstat(fd, &st) == 0 && (st.st_size == 0 || ::ftruncate(fd, 0) == 0)) file.reset(::fdopen(fd, "wb"));
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

Status SaveWhole(Format format, const Pixels& pixels, bool alpha, const std::string& path) {
    RowWriter writer;
    Status status = writer.Begin(format, pixels, alpha, path);
    if (status == Ok) status = writer.Write(pixels);
    if (status == Ok) status = writer.Finish();
    return status;
}

}  // namespace

RowWriter::RowWriter() = default;
RowWriter::~RowWriter() = default;

bool RowWriter::Fits(Format format, int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max()) {
        return false;
    }
    if (format == Format::kJpeg) return width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION;
    if (format == Format::kBmp) {
        return kBmpHeaderBytes + BmpRowBytes(width) * static_cast<uint64_t>(height) <=
               std::numeric_limits<uint32_t>::max();
    }
    return true;
}

Status RowWriter::Begin(Format format, const Pixels& size, bool alpha, const std::string& path) {
    if (m_state || path.empty()) return InvalidParameter;
    if (!Fits(format, size.width, size.height)) return ValueOverflow;
    auto state = std::make_unique<State>();
    state->format = format;
    state->width = size.width;
    state->height = size.height;
    state->layout = size.layout;
    state->alpha = format == Format::kPng && alpha && size.layout == Layout::kBgra;
    try {
        if (format == Format::kBmp && size.layout != Layout::kBgr) {
            const uint64_t rowBytes = BmpRowBytes(size.width);
            const uint64_t rows = std::clamp<uint64_t>(kBmpBandBytes / rowBytes, 1, kBmpRowsPerCall);
            state->row.assign(rowBytes * rows, 0);
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    state->file = OpenEmpty(path);
    if (!state->file) return Win32Error;
    state->path = path;
    bool started = true;
    if (format == Format::kJpeg) started = JpegStart(*state, size);
    if (format == Format::kPng) started = PngStart(*state, size);
    if (format == Format::kBmp) {
        const std::vector<uint8_t> header = BmpHeader(size);
        started = std::fwrite(header.data(), 1, header.size(), state->file.get()) == header.size();
    }
    if (!started) return Win32Error;  // the state's end removes the file
    m_state = std::move(state);
    return Ok;
}

Status RowWriter::Write(const Pixels& rows) {
    if (!m_state || m_state->finished) return InvalidParameter;
    State& s = *m_state;
    if (rows.width != s.width || rows.height < 0 || rows.height > s.height - s.written || rows.layout != s.layout) {
        return InvalidParameter;
    }
    bool written = true;
    if (s.format == Format::kJpeg) written = JpegRows(s, rows);
    if (s.format == Format::kPng) written = PngRows(s, rows);
    if (s.format == Format::kBmp) written = BmpRows(s, rows);
    if (!written) {
        m_state.reset();
        return Win32Error;
    }
    s.written += rows.height;
    return Ok;
}

Status RowWriter::Finish() {
    if (!m_state || m_state->finished || m_state->written != m_state->height) return InvalidParameter;
    State& s = *m_state;
    bool ended = true;
    if (s.format == Format::kJpeg) ended = JpegEnd(s);
    if (s.format == Format::kPng) ended = PngEnd(s);
    const bool closed = std::fclose(s.file.release()) == 0;
    if (!ended || !closed) {
        m_state.reset();
        return Win32Error;
    }
    s.finished = true;
    m_state.reset();
    return Ok;
}

Status SaveJpeg(const Pixels& pixels, const std::string& path) { return SaveWhole(Format::kJpeg, pixels, false, path); }

Status SavePng(const Pixels& pixels, const std::string& path) {
    return SaveWhole(Format::kPng, pixels, !AllOpaque(pixels), path);
}

Status SaveBmp(const Pixels& pixels, const std::string& path) { return SaveWhole(Format::kBmp, pixels, false, path); }

}  // namespace Gdiplus::encode
