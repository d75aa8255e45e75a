/*
 * Implements flat GDI+ calls on 32-bit pixel buffers: bitmaps are created over zeroed or
 * caller-owned memory, drawn onto one another with scaling, and handed to the encoders for saving.
 * A bitmap becomes a drawing target through a graphics object that only borrows it, so the bitmap
 * must outlive that object. A draw call clips the destination, premultiplies that part of the
 * target, composes it tile by tile through pixman, then converts it back to straight alpha. The
 * pixman function table and the encoder list are built on first use and shared by the whole
 * process.
 */
#include "GdiPlusFlat.h"

#include <dlfcn.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "GdiPlusEncode.h"
#include "PixelAlpha.h"
#include "Utf.h"

namespace Gdiplus {

// The one kind of image the layer makes.
class ImageData : public GpBitmap {
public:
    INT width = 0;
    INT height = 0;
    // Bytes from one row to the next, kept in 64 bits so that the offset in Row does not overflow
    // for a large picture.
    int64_t stride = 0;
    PixelFormat format = PixelFormat32bppARGB;
    // Points into `owned`, or at the caller's buffer, which then has to stay valid as long as the
    // bitmap is used.
    BYTE* scan0 = nullptr;
    REAL dpiX = 96.0f;
    REAL dpiY = 96.0f;

    struct Free {
        // The buffer comes from calloc, so it must go back through free rather than delete.
        void operator()(BYTE* p) const { std::free(p); }
    };
    std::unique_ptr<BYTE, Free> owned;  // null over a caller's buffer

    // Does no bounds check: callers pass rows already clipped or validated against the height.
    uint32_t* Row(int64_t y) const { return reinterpret_cast<uint32_t*>(scan0 + stride * y); }
};

class GpGraphics {
public:
    explicit GpGraphics(ImageData* image) : target(image) {}
    ImageData* const target;
};

// The downcast is unchecked. It holds because GdipCreateBitmapFromScan0 hands out nothing but
// ImageData objects.
ImageData* Data(GpImage* image) { return static_cast<ImageData*>(image); }

}  // namespace Gdiplus

using namespace Gdiplus;

namespace {

// Pixman keeps coordinates in 16.16 fixed point, so each composite stays far below 32768 pixels
// a side: a scaled drawing of any size is cut into destination tiles of at most this side.
constexpr int kTileSide = 4096;

// The well-known class ids of the three encoders.
constexpr CLSID kBmpEncoder = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr CLSID kJpegEncoder = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// The class id doubles as the format id, and the name as the description.
ImageCodecInfo Codec(const CLSID& clsid, const WCHAR* name, const WCHAR* extensions, const WCHAR* mime) {
    ImageCodecInfo info;
    info.Clsid = clsid;
    info.FormatID = clsid;
    info.CodecName = name;
    info.DllName = nullptr;
    info.FormatDescription = name;
    info.FilenameExtension = extensions;
    info.MimeType = mime;
    info.Flags = 0x10007;  // encoder, decoder, supports bitmap, built in
    info.Version = 1;
    return info;
}

// Both encoder queries read this one list, so the count and byte size reported by the first match
// what the second copies out.
const std::vector<ImageCodecInfo>& Encoders() {
    static const std::vector<ImageCodecInfo> encoders = {
        Codec(kBmpEncoder, L"Built-in BMP Codec", L"*.BMP;*.DIB;*.RLE", L"image/bmp"),
        Codec(kJpegEncoder, L"Built-in JPEG Codec", L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg"),
        Codec(kPngEncoder, L"Built-in PNG Codec", L"*.PNG", L"image/png"),
    };
    return encoders;
}

// pixman, loaded when a picture is first scaled: loading it costs half a mebibyte of resident
// memory (its start-up and relocations), which a process that never scales should not pay.
struct PixmanApi {
    // decltype takes only the type from pixman.h and never evaluates the address, so these fields
    // create no link-time dependency on the library.
    decltype(&pixman_image_create_bits) createBits = nullptr;
    decltype(&pixman_image_unref) unref = nullptr;
    decltype(&pixman_transform_init_identity) initIdentity = nullptr;
    decltype(&pixman_image_set_transform) setTransform = nullptr;
    decltype(&pixman_image_set_filter) setFilter = nullptr;
    decltype(&pixman_image_set_repeat) setRepeat = nullptr;
    decltype(&pixman_image_composite32) composite32 = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& function) {
    // F is deduced from the field passed in, so the cast gives each symbol the signature that
    // pixman.h declares.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// Null when the library or one of its functions is missing. Never unloaded.
const PixmanApi* Pixman() {
    // The initializer runs once, even with several threads calling. A failed load is remembered
    // too, so later calls return null without trying again.
    static const PixmanApi* const api = []() -> const PixmanApi* {
        void* library = ::dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static PixmanApi loaded;
        // Binding stops at the first missing symbol. The partly filled table is then never handed
        // out, so callers need to test only the table pointer, not each function.
        const bool bound = Bind(library, "pixman_image_create_bits", loaded.createBits) &&
                           Bind(library, "pixman_image_unref", loaded.unref) &&
                           Bind(library, "pixman_transform_init_identity", loaded.initIdentity) &&
                           Bind(library, "pixman_image_set_transform", loaded.setTransform) &&
                           Bind(library, "pixman_image_set_filter", loaded.setFilter) &&
                           Bind(library, "pixman_image_set_repeat", loaded.setRepeat) &&
                           Bind(library, "pixman_image_composite32", loaded.composite32);
        return bound ? &loaded : nullptr;
    }();
    return api;
}

struct PixmanUnref {
    void operator()(pixman_image_t* image) const {
        // The table cannot be null here, since an image to release can only have been created
        // through it.
        if (image) Pixman()->unref(image);
    }
};
using ScopedPixman = std::unique_ptr<pixman_image_t, PixmanUnref>;

// Source pixels of one tile, premultiplied when the bitmap holds straight alpha that is not
// opaque (pixman composes premultiplied colours).
struct SourceTile {
    // Refers either to the bitmap's own rows or to `copy`, so the bitmap must outlive the tile,
    // and a copied SourceTile would still point at the first one's pixels.
    uint32_t* bits = nullptr;
    int64_t stride = 0;  // bytes
    std::vector<uint32_t> copy;
};

// Starts with a view straight into the bitmap and replaces it with a premultiplied copy only if a
// pixel of this rectangle is not opaque. It returns false only when that copy cannot be allocated.
bool Prepare(SourceTile& tile, const ImageData& image, int x0, int y0, int width, int height) {
    tile.bits = image.Row(y0) + x0;
    tile.stride = image.stride;
    if (image.format != PixelFormat32bppARGB) return true;
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y) {
        const uint32_t* row = image.Row(y0 + y) + x0;
        // Alpha is the top byte of the 32-bit pixel. Both loops end at the first pixel that is not
        // opaque.
        for (int x = 0; x < width && opaque; ++x) opaque = (row[x] >> 24) == 0xFF;
    }
    if (opaque) return true;
    try {
        // Widening before the multiplication keeps the pixel count out of int arithmetic.
        tile.copy.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = image.Row(y0 + y) + x0;
        for (int x = 0; x < width; ++x) tile.copy[static_cast<size_t>(y) * width + x] = Premultiply(row[x]);
    }
    tile.bits = tile.copy.data();
    // The copy is packed without row padding, so the bitmap's stride no longer applies.
    tile.stride = static_cast<int64_t>(width) * 4;
    return true;
}

void ConvertRect(ImageData& image, int x0, int y0, int width, int height, uint32_t (*convert)(uint32_t)) {
    if (image.format != PixelFormat32bppARGB) return;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = image.Row(y0 + y) + x0;
        for (int x = 0; x < width; ++x) {
            // Opaque pixels are the same in straight and premultiplied form, so they are left
            // unwritten.
            if ((row[x] >> 24) != 0xFF) row[x] = convert(row[x]);
        }
    }
}

// The geometry of one scaled drawing: destination rectangle (target coordinates, unclipped) and
// source rectangle (image coordinates).
struct Mapping {
    int dstX, dstY, dstW, dstH;
    int srcX, srcY, srcW, srcH;
    // Source pixels per destination pixel: drawing 200 pixels into 100 gives 2.0, and values below
    // 1 enlarge.
    double ScaleX() const { return static_cast<double>(srcW) / dstW; }
    double ScaleY() const { return static_cast<double>(srcH) / dstH; }
};

// The source pixels (relative to the source rectangle) that destination pixels [d0, d1) of one
// axis read with a bilinear filter: pixel centres map as (d + 0.5) * scale - 0.5.
void SourceSpan(int d0, int d1, double scale, int srcSize, int& s0, int& s1) {
    // Both results are inclusive. With 20 source pixels drawn into 10 (scale 2), destination [0,
    // 10) gives floor(0.5) = 0 and floor(18.5) + 1 = 19.
    s0 = static_cast<int>(std::floor((d0 + 0.5) * scale - 0.5));
    // The last destination pixel is d1 - 1, with its centre at d1 - 0.5. The added 1 takes in the
    // right-hand neighbour that the filter blends.
    s1 = static_cast<int>(std::floor((d1 - 0.5) * scale - 0.5)) + 1;
    // Enlarging reaches past the edges: at scale 0.5 the first centre maps to -0.25, whose floor
    // is -1. DrawTile's pad mode stands in for the pixels cut off here.
    s0 = std::clamp(s0, 0, srcSize - 1);
    s1 = std::clamp(s1, 0, srcSize - 1);
}

// Draws destination pixels [x0, x1) x [y0, y1), relative to the destination rectangle.
bool DrawTile(ImageData& target, const ImageData& image, const Mapping& m, int x0, int x1, int y0, int y1) {
    int sx0, sx1, sy0, sy1;
    SourceSpan(x0, x1, m.ScaleX(), m.srcW, sx0, sx1);
    SourceSpan(y0, y1, m.ScaleY(), m.srcH, sy0, sy1);
    // The span's end is inclusive, hence the extra 1.
    const int sw = sx1 - sx0 + 1;
    const int sh = sy1 - sy0 + 1;
    SourceTile source;
    if (!Prepare(source, image, m.srcX + sx0, m.srcY + sy0, sw, sh)) return false;

    // pixman takes the row stride in bytes as an int.
    if (source.stride > std::numeric_limits<int>::max() || target.stride > std::numeric_limits<int>::max()) {
        return false;
    }
    const PixmanApi* pixman = Pixman();
    if (pixman == nullptr) return false;
    const int dw = x1 - x0;
    const int dh = y1 - y0;
    // pixman works on the given memory without copying it. `source` is declared before this handle
    // and so is destroyed after it.
    ScopedPixman src(pixman->createBits(PIXMAN_a8r8g8b8, sw, sh, source.bits, static_cast<int>(source.stride)));
    // The destination image begins at the tile's first pixel, so the composite below uses offset 0
    // and its size bounds the writing to the tile.
    ScopedPixman dst(pixman->createBits(PIXMAN_a8r8g8b8, dw, dh, target.Row(m.dstY + y0) + m.dstX + x0,
                                        static_cast<int>(target.stride)));
    if (!src || !dst) return false;
    // Destination pixel centre (x + 0.5) of the tile maps to the source point
    // ((x0 + x + 0.5) * scale - sx0) of the tile's source, whose pixel centres sit at i + 0.5.
    pixman_transform_t transform;
    pixman->initIdentity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(m.ScaleX());
    // The offset is relative to the tile's source, which keeps it small enough for 16.16. At scale
    // 0.5 with x0 = 4096, sx0 is 2047 and the offset 1; the first centre then lands at 0.5 * 0.5 +
    // 1 = 1.25, which is 2048.25 in the source rectangle.
    transform.matrix[0][2] = pixman_double_to_fixed(x0 * m.ScaleX() - sx0);
    transform.matrix[1][1] = pixman_double_to_fixed(m.ScaleY());
    transform.matrix[1][2] = pixman_double_to_fixed(y0 * m.ScaleY() - sy0);
    pixman->setTransform(src.get(), &transform);
    pixman->setFilter(src.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples outside the tile's source repeat its edge pixels. Without this they would count as
    // transparent and the picture's borders would fade.
    pixman->setRepeat(src.get(), PIXMAN_REPEAT_PAD);
    // OVER expects both sides premultiplied: Prepare sees to the source, and
    // GdipDrawImageRectRectI converts the target before the first tile.
    pixman->composite32(PIXMAN_OP_OVER, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, dw, dh);
    return true;
}

// The side of destination tiles along an axis whose scale is `scale`: a tile's source span
// stays below the fixed-point range too when the drawing shrinks a lot.
int TileSide(double scale) {
    if (scale <= 1.0) return kTileSide;
    // At scale 4 a tile is 1024 pixels wide and reads about 4096 source pixels. The minimum of 1
    // keeps the tile loops advancing when the scale exceeds 4096.
    return std::max(1, static_cast<int>(kTileSide / scale));
}

}  // namespace

// With `scan0` the bitmap borrows the caller's rows and never frees them. Without it, `stride` is
// ignored and zeroed, tightly packed rows are allocated. Past the first check, a failure leaves
// `*bitmap` null.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap) {
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    if (width <= 0 || height <= 0 || !IsSupportedPixelFormat(format)) return InvalidParameter;
    const int64_t rowBytes = static_cast<int64_t>(width) * 4;
    if (scan0 && stride < rowBytes) return InvalidParameter;
    auto image = std::unique_ptr<ImageData>(new (std::nothrow) ImageData);
    if (!image) return OutOfMemory;
    image->width = width;
    image->height = height;
    image->format = format;
    if (scan0) {
        image->stride = stride;
        image->scan0 = scan0;
    } else {
        const uint64_t bytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
        // The 64-bit product cannot wrap, as both sides are below 2^31 and a pixel takes 4 bytes.
        // This limit also keeps byte offsets within a signed size.
        if (bytes > std::numeric_limits<size_t>::max() / 2) return OutOfMemory;
        image->owned.reset(static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1)));
        if (!image->owned) return OutOfMemory;
        image->stride = rowBytes;
        image->scan0 = image->owned.get();
    }
    *bitmap = image.release();
    return Ok;
}

GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!bitmap || !(xdpi > 0) || !(ydpi > 0)) return InvalidParameter;
    Data(bitmap)->dpiX = xdpi;
    Data(bitmap)->dpiY = ydpi;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
    if (!image || !width) return InvalidParameter;
    *width = static_cast<UINT>(Data(image)->width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
    if (!image || !height) return InvalidParameter;
    *height = static_cast<UINT>(Data(image)->height);
    return Ok;
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
    if (!image || !graphics) return InvalidParameter;
    *graphics = new (std::nothrow) GpGraphics(Data(image));
    // The nothrow allocation leaves `*graphics` null on failure.
    return *graphics ? Ok : OutOfMemory;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    // Only the graphics object goes; the bitmap it drew on stays with its owner.
    delete graphics;
    return Ok;
}

GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                                INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit srcUnit,
                                const GpImageAttributes* imageAttributes, DrawImageAbort callback, void*) {
    // Options that this drawing path does not carry out are refused rather than silently ignored.
    if (!graphics || !image || srcUnit != UnitPixel || imageAttributes || callback) return InvalidParameter;
    if (dstwidth <= 0 || dstheight <= 0 || srcwidth <= 0 || srcheight <= 0) return InvalidParameter;
    const ImageData& source = *Data(image);
    // Subtracting on the right avoids overflow in srcx + srcwidth. Unlike the destination, a
    // source rectangle that sticks out is refused, not clipped.
    if (srcx < 0 || srcy < 0 || srcx > source.width - srcwidth || srcy > source.height - srcheight) {
        return InvalidParameter;
    }
    ImageData& target = *graphics->target;
    // The part of the destination rectangle inside the target, relative to the rectangle.
    const int64_t left = std::max<int64_t>(0, -static_cast<int64_t>(dstx));
    const int64_t top = std::max<int64_t>(0, -static_cast<int64_t>(dsty));
    // For a target 100 wide, dstx = -30 and dstwidth = 200 give left = 30 and right = min(200,
    // 130) = 130, so 100 columns are drawn from target column 0.
    const int64_t right = std::min<int64_t>(dstwidth, static_cast<int64_t>(target.width) - dstx);
    const int64_t bottom = std::min<int64_t>(dstheight, static_cast<int64_t>(target.height) - dsty);
    // A rectangle wholly outside the target is a successful draw of nothing.
    if (left >= right || top >= bottom) return Ok;

    // Holds the unclipped rectangles, so clipping does not alter the scale or shift the picture.
    const Mapping m{dstx, dsty, dstwidth, dstheight, srcx, srcy, srcwidth, srcheight};
    const int stepX = TileSide(m.ScaleX());
    const int stepY = TileSide(m.ScaleY());
    const int clipX = static_cast<int>(dstx + left);
    const int clipY = static_cast<int>(dsty + top);
    const int clipW = static_cast<int>(right - left);
    const int clipH = static_cast<int>(bottom - top);
    // Done once for the whole clipped area, before the loops, so that no pixel is premultiplied
    // twice.
    ConvertRect(target, clipX, clipY, clipW, clipH, Premultiply);
    bool drawn = true;
    // The 64-bit counters keep the step past the last tile from overflowing int.
    for (int64_t y = top; y < bottom && drawn; y += stepY) {
        const int y1 = static_cast<int>(std::min<int64_t>(bottom, y + stepY));
        for (int64_t x = left; x < right && drawn; x += stepX) {
            const int x1 = static_cast<int>(std::min<int64_t>(right, x + stepX));
            drawn = DrawTile(target, source, m, static_cast<int>(x), x1, static_cast<int>(y), y1);
        }
    }
    // Runs even after a failed tile, because the target must not be left premultiplied. Tiles
    // drawn before the failure remain.
    ConvertRect(target, clipX, clipY, clipW, clipH, Unpremultiply);
    return drawn ? Ok : OutOfMemory;
}

GpStatus GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    // Frees the pixels only if the bitmap allocated them; a caller's buffer is left alone.
    delete Data(image);
    return Ok;
}

// Gives the entry count and the byte size of the array that the caller must provide to
// GdipGetImageEncoders.
GpStatus GdipGetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) return InvalidParameter;
    *numEncoders = static_cast<UINT>(Encoders().size());
    *size = static_cast<UINT>(Encoders().size() * sizeof(ImageCodecInfo));
    return Ok;
}

GpStatus GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    const std::vector<ImageCodecInfo>& all = Encoders();
    // The count must match exactly, while the buffer may be larger than needed.
    if (!encoders || numEncoders != all.size() || size < all.size() * sizeof(ImageCodecInfo)) return GenericError;
    std::copy(all.begin(), all.end(), encoders);
    return Ok;
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* clsidEncoder,
                             const EncoderParameters* encoderParams) {
    // Encoder parameters are refused, so a caller cannot believe that a quality setting took
    // effect.
    if (!image || !filename || !*filename || !clsidEncoder || encoderParams) return InvalidParameter;
    const ImageData& data = *Data(image);
    // The encoders take straight alpha.
    if (data.format != PixelFormat32bppARGB) return InvalidParameter;
    // The rows are passed by pointer, not copied. The layout is left at its default, B, G, R, A,
    // which is how these bitmaps lie in memory.
    const encode::Pixels pixels{data.width, data.height, data.stride, data.scan0, data.dpiX, data.dpiY};
    const std::string path = win32::PathToNative(filename);
    if (*clsidEncoder == kJpegEncoder) return encode::SaveJpeg(pixels, path);
    if (*clsidEncoder == kPngEncoder) return encode::SavePng(pixels, path);
    if (*clsidEncoder == kBmpEncoder) return encode::SaveBmp(pixels, path);
    return FileNotFound;
}
