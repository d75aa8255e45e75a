#pragma once
// The bitmap part of GDI+ that the program calls: 32-bit bitmaps with LockBits/UnlockBits.
// Pixels are kept premultiplied (the layout of a Cairo ARGB32 image); a lock in
// PixelFormat32bppARGB hands out straight alpha and takes it back on unlock. A bitmap may be
// made and used on any thread; one bitmap has one user at a time.

#include <cstdint>
#include <vector>

#include "WinTypes.h"

namespace Gdiplus {

using INT = int;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    Win32Error = 7,
    WrongState = 8,
    FileNotFound = 10,
    ValueOverflow = 11,
};

using PixelFormat = INT;
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0xE200B;

// The two formats the layer's bitmaps hold.
constexpr bool IsSupportedPixelFormat(PixelFormat format) {
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB;
}

enum ImageLockMode {
    ImageLockModeRead = 1,
    ImageLockModeWrite = 2,
};

struct Rect {
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
};

struct BitmapData {
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    INT PixelFormat = 0;
    void* Scan0 = nullptr;
    UINT_PTR Reserved = 0;
};

class Bitmap {
public:
    // A transparent bitmap; GetLastStatus() says InvalidParameter for a non-positive size or a
    // format other than the two 32-bit ones, OutOfMemory when it cannot be held.
    Bitmap(INT width, INT height, PixelFormat format);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Status GetLastStatus() const { return m_status; }
    UINT GetWidth() const { return m_status == Ok ? static_cast<UINT>(m_width) : 0; }
    UINT GetHeight() const { return m_status == Ok ? static_cast<UINT>(m_height) : 0; }
    PixelFormat GetPixelFormat() const { return m_format; }

    // One lock at a time; `rect` must lie inside the bitmap. The locked rows are a copy in
    // `format` (stride Width x 4, no padding) until UnlockBits, which writes them back when
    // the lock mode includes ImageLockModeWrite.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    Status UnlockBits(BitmapData* lockedData);

private:
    Status m_status = Ok;
    INT m_width = 0;
    INT m_height = 0;
    PixelFormat m_format = 0;
    std::vector<uint32_t> m_pixels;  // premultiplied 0xAARRGGBB, row after row

    bool m_locked = false;
    Rect m_lockRect;
    UINT m_lockFlags = 0;
    PixelFormat m_lockFormat = 0;
    std::vector<uint32_t> m_lockBuffer;
};

}  // namespace Gdiplus
