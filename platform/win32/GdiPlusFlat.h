#pragma once
// The flat GDI+ calls the PDF page renderer makes: 32-bit bitmaps over a caller's buffer or
// their own, resolution, a graphics context that draws one bitmap scaled into another, the
// encoder list and saving by encoder (JPEG quality 75 with its density in dpi, PNG with pHYs,
// BMP 24-bit with pixels per metre).
// Pixels are B, G, R, A in memory (PixelFormat32bppARGB, straight alpha). Any thread; one
// object has one user at a time.

#include <cstdint>

#include "ComApi.h"
#include "GdiPlus.h"
#include "WinTypes.h"

namespace Gdiplus {

using REAL = float;
using GpStatus = Status;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
using GpUnit = Unit;

// Opaque to callers; every image the layer makes is a bitmap.
class GpImage {
public:
    virtual ~GpImage() = default;

protected:
    GpImage() = default;
};
class GpBitmap : public GpImage {};
class GpGraphics;
class GpImageAttributes;
struct EncoderParameters;

using DrawImageAbort = BOOL (*)(void*);

struct ImageCodecInfo {
    CLSID Clsid{};
    GUID FormatID{};
    const WCHAR* CodecName = nullptr;
    const WCHAR* DllName = nullptr;
    const WCHAR* FormatDescription = nullptr;
    const WCHAR* FilenameExtension = nullptr;
    const WCHAR* MimeType = nullptr;
    DWORD Flags = 0;
    DWORD Version = 0;
    DWORD SigCount = 0;
    DWORD SigSize = 0;
    const BYTE* SigPattern = nullptr;
    const BYTE* SigMask = nullptr;
};

}  // namespace Gdiplus

// A bitmap of width x height. With `scan0` the bitmap uses that buffer (rows `stride` bytes
// apart, not owned, alive as long as the bitmap); without, it owns zeroed (transparent) pixels
// and `stride` is ignored. InvalidParameter for a non-positive side or stride too small, a
// format other than PixelFormat32bppARGB or PixelFormat32bppPARGB; OutOfMemory when the pixels
// cannot be held.
Gdiplus::GpStatus GdipCreateBitmapFromScan0(Gdiplus::INT width, Gdiplus::INT height, Gdiplus::INT stride, Gdiplus::PixelFormat format, BYTE* scan0,
                                   Gdiplus::GpBitmap** bitmap);
Gdiplus::GpStatus GdipBitmapSetResolution(Gdiplus::GpBitmap* bitmap, Gdiplus::REAL xdpi, Gdiplus::REAL ydpi);
Gdiplus::GpStatus GdipGetImageWidth(Gdiplus::GpImage* image, UINT* width);
Gdiplus::GpStatus GdipGetImageHeight(Gdiplus::GpImage* image, UINT* height);
Gdiplus::GpStatus GdipGetImageGraphicsContext(Gdiplus::GpImage* image, Gdiplus::GpGraphics** graphics);
Gdiplus::GpStatus GdipDeleteGraphics(Gdiplus::GpGraphics* graphics);
// Draws the source rectangle of `image` into the destination rectangle, scaled with a bilinear
// filter, composed over what is there. Only UnitPixel; attributes and the abort callback are
// not supported (must be null). Any size works: the drawing goes in tiles.
Gdiplus::GpStatus GdipDrawImageRectRectI(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, Gdiplus::INT dstx, Gdiplus::INT dsty, Gdiplus::INT dstwidth, Gdiplus::INT dstheight,
                                Gdiplus::INT srcx, Gdiplus::INT srcy, Gdiplus::INT srcwidth, Gdiplus::INT srcheight, Gdiplus::GpUnit srcUnit,
                                const Gdiplus::GpImageAttributes* imageAttributes, Gdiplus::DrawImageAbort callback, void* callbackData);
Gdiplus::GpStatus GdipDisposeImage(Gdiplus::GpImage* image);
Gdiplus::GpStatus GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
// Fills `encoders` (`size` bytes from GdipGetImageEncodersSize): BMP, JPEG, PNG. The texts
// live as long as the process.
Gdiplus::GpStatus GdipGetImageEncoders(UINT numEncoders, UINT size, Gdiplus::ImageCodecInfo* encoders);
// Writes the image with the encoder `clsidEncoder` to the file (UTF-8 path on disk). Encoder
// parameters are not supported (null: each encoder's defaults). Win32Error when the file
// cannot be written, ValueOverflow when the encoder cannot hold the size (JPEG over 65500 px a
// side, a BMP over 4 GiB); a partly written file is removed.
Gdiplus::GpStatus GdipSaveImageToFile(Gdiplus::GpImage* image, const WCHAR* filename, const CLSID* clsidEncoder,
                             const Gdiplus::EncoderParameters* encoderParams);
