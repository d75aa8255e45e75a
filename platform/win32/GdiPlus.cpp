/*
 * Keeps a bitmap's pixels in one vector and lends rectangles of them through a second one.
 * LockBits copies the rectangle out, converting if asked, and remembers its place, mode and
 * format; UnlockBits uses these to copy it back. A construction failure stays in m_status and is
 * returned by both calls.
 */
#include "GdiPlus.h"

#include <cstddef>
#include <limits>
#include <new>

#include "PixelAlpha.h"

namespace Gdiplus {

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : m_width(width), m_height(height), m_format(format) {
    // The quarter of INT's range keeps the byte count within an INT: 23170 x 23170 pixels pass,
    // 23171 x 23171 do not.
    if (width <= 0 || height <= 0 || !IsSupportedPixelFormat(format) ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > std::numeric_limits<INT>::max() / 4) {
        m_status = InvalidParameter;
        return;
    }
    try {
        m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        m_status = OutOfMemory;
    }
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData) {
    if (m_status != Ok) return m_status;
    if (lockedData == nullptr || !IsSupportedPixelFormat(format)) return InvalidParameter;
    if ((flags & (ImageLockModeRead | ImageLockModeWrite)) == 0) return InvalidParameter;
    if (m_locked) return WrongState;
    const Rect r = rect != nullptr ? *rect : Rect(0, 0, m_width, m_height);
    // Subtracting instead of adding avoids overflow: in a bitmap 100 wide, X 90 with Width 20
    // fails because 20 > 10.
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.Width > m_width - r.X || r.Height > m_height - r.Y) {
        return InvalidParameter;
    }
    try {
        m_lockBuffer.assign(static_cast<size_t>(r.Width) * static_cast<size_t>(r.Height), 0u);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    // Without the read flag the buffer stays zero, and a write lock then stores those zeros
    // wherever the caller writes nothing.
    if ((flags & ImageLockModeRead) != 0) {
        const bool straight = format == PixelFormat32bppARGB;
        for (INT y = 0; y < r.Height; ++y) {
            const uint32_t* src = &m_pixels[static_cast<size_t>(r.Y + y) * m_width + r.X];
            uint32_t* dst = &m_lockBuffer[static_cast<size_t>(y) * r.Width];
            for (INT x = 0; x < r.Width; ++x) dst[x] = straight ? Unpremultiply(src[x]) : src[x];
        }
    }
    // Set only once nothing can fail, so a refused lock leaves the bitmap unlocked.
    m_locked = true;
    m_lockRect = r;
    m_lockFlags = flags;
    m_lockFormat = format;
    lockedData->Width = static_cast<UINT>(r.Width);
    lockedData->Height = static_cast<UINT>(r.Height);
    lockedData->Stride = r.Width * 4;
    lockedData->PixelFormat = format;
    lockedData->Scan0 = m_lockBuffer.data();
    lockedData->Reserved = 0;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* lockedData) {
    if (m_status != Ok) return m_status;
    if (lockedData == nullptr) return InvalidParameter;
    // Scan0 must still be the address LockBits gave, which ties lockedData to the current lock.
    if (!m_locked || lockedData->Scan0 != m_lockBuffer.data()) return WrongState;
    if ((m_lockFlags & ImageLockModeWrite) != 0) {
        const Rect& r = m_lockRect;
        const bool straight = m_lockFormat == PixelFormat32bppARGB;
        for (INT y = 0; y < r.Height; ++y) {
            const uint32_t* src = &m_lockBuffer[static_cast<size_t>(y) * r.Width];
            uint32_t* dst = &m_pixels[static_cast<size_t>(r.Y + y) * m_width + r.X];
            for (INT x = 0; x < r.Width; ++x) dst[x] = straight ? Premultiply(src[x]) : src[x];
        }
    }
    m_locked = false;
    m_lockBuffer.clear();
    m_lockBuffer.shrink_to_fit();
    lockedData->Scan0 = nullptr;
    return Ok;
}

}  // namespace Gdiplus
