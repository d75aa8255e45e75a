/*
 * Moves pixels between Cairo images and GDI+ bitmaps and cuts a picture to an ellipse. Both
 * conversions lock the whole GDI+ bitmap in premultiplied form and copy it row by row, since the
 * two sides may pad their rows differently. The crop lays Cairo surfaces over two locked bitmaps
 * and draws from one straight into the other. Failures come back as null and null input is
 * accepted, so calls can be chained and checked once at the end.
 */
#include "BitmapHelpers.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace SOUI {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using CairoPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The whole bitmap locked in premultiplied form; unlocked when it goes.
class WholeLock {
public:
    WholeLock(Gdiplus::Bitmap& bmp, UINT mode) : m_bmp(bmp) {
        const Gdiplus::Rect all(0, 0, static_cast<Gdiplus::INT>(bmp.GetWidth()), static_cast<Gdiplus::INT>(bmp.GetHeight()));
        // GDI+ converts to or from the requested format when the bitmap stores another one. On a
        // little-endian machine this format has the same byte layout as Cairo's ARGB32, which is
        // what allows plain row copies.
        m_ok = bmp.LockBits(&all, mode, Gdiplus::PixelFormat32bppPARGB, &m_data) == Gdiplus::Ok;
    }
    ~WholeLock() { Unlock(); }
    WholeLock(const WholeLock&) = delete;
    WholeLock& operator=(const WholeLock&) = delete;

    bool Ok() const { return m_ok; }
    unsigned char* Bits() const { return static_cast<unsigned char*>(m_data.Scan0); }
    int Stride() const { return m_data.Stride; }
    // False when the bitmap refused the unlock (its pixels may not have been written).
    bool Unlock() {
        if (!m_ok) return false;
        // Cleared before the call, so the destructor does not unlock a second time, even when the
        // unlock fails.
        m_ok = false;
        return m_bmp.UnlockBits(&m_data) == Gdiplus::Ok;
    }

private:
    // Held by reference: the bitmap must outlive the lock, so locks are declared after the bitmap
    // they cover.
    Gdiplus::Bitmap& m_bmp;
    Gdiplus::BitmapData m_data;
    bool m_ok = false;
};

// A Cairo view of locked pixels (not owned).
SurfacePtr SurfaceOver(const WholeLock& lock, int width, int height) {
    // Cairo borrows the pixels, so the surface must be gone before the lock ends.
    return SurfacePtr(cairo_image_surface_create_for_data(lock.Bits(), CAIRO_FORMAT_ARGB32, width, height, lock.Stride()),
                      cairo_surface_destroy);
}

}  // namespace

std::unique_ptr<Gdiplus::Bitmap> SouiBitmapToGdiplus(const SBitmapPtr& bmp) {
    if (bmp == nullptr) return nullptr;
    cairo_surface_t* s = bmp.get();
    // Other formats may use fewer bytes per pixel, and copying four per pixel would then read past
    // the end of a row.
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        return nullptr;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    // Stored with straight alpha, so the premultiplied values written below are converted back:
    // alpha 128 with red 128 becomes red 255 at alpha 128.
    auto out = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
    if (out->GetLastStatus() != Gdiplus::Ok) return nullptr;
    // The kit's pixels are premultiplied already: writing them through a premultiplied lock
    // keeps half-transparent colours as they are.
    WholeLock lock(*out, Gdiplus::ImageLockModeWrite);
    if (!lock.Ok()) return nullptr;
    // Finishes drawing still pending in Cairo before its memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* src = cairo_image_surface_get_data(s);
    const int srcStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Only the pixels are copied, not the padding: a row 10 pixels wide is 40 bytes, whatever
        // either stride is.
        std::memcpy(lock.Bits() + static_cast<size_t>(y) * lock.Stride(), src + static_cast<size_t>(y) * srcStride,
                    static_cast<size_t>(w) * 4);
    }
    // Unlocking is the step that writes the pixels into the bitmap, so it is done explicitly,
    // where a failure can still turn the result into null.
    if (!lock.Unlock()) return nullptr;
    return out;
}

SBitmapPtr GdiplusBitmapToSoui(Gdiplus::Bitmap* bmp) {
    if (bmp == nullptr || bmp->GetLastStatus() != Gdiplus::Ok) return nullptr;
    const int w = static_cast<int>(bmp->GetWidth());
    const int h = static_cast<int>(bmp->GetHeight());
    WholeLock lock(*bmp, Gdiplus::ImageLockModeRead);
    if (!lock.Ok()) return nullptr;
    SBitmapPtr out = SBitmap::Create(w, h);
    if (out == nullptr) return nullptr;
    cairo_surface_t* s = out.get();
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dstStride, lock.Bits() + static_cast<size_t>(y) * lock.Stride(),
                    static_cast<size_t>(w) * 4);
    }
    // Tells Cairo that the pixels were changed behind its back, so that it does not go on using
    // anything it cached.
    cairo_surface_mark_dirty(s);
    return out;
}

std::unique_ptr<Gdiplus::Bitmap> CropToCircle(Gdiplus::Bitmap* src) {
    if (src == nullptr || src->GetLastStatus() != Gdiplus::Ok) return nullptr;
    const int w = static_cast<int>(src->GetWidth());
    const int h = static_cast<int>(src->GetHeight());
    auto out = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
    if (out->GetLastStatus() != Gdiplus::Ok) return nullptr;
    WholeLock from(*src, Gdiplus::ImageLockModeRead);
    WholeLock to(*out, Gdiplus::ImageLockModeWrite);  // starts transparent
    if (!from.Ok() || !to.Ok()) return nullptr;
    {
        // The inner scope destroys the context and both surfaces before the target is unlocked,
        // while their pixel memory is still valid.
        const SurfacePtr source = SurfaceOver(from, w, h);
        const SurfacePtr target = SurfaceOver(to, w, h);
        const CairoPtr cr(cairo_create(target.get()), cairo_destroy);
        // Set before the scaling below, because Cairo fixes a source to the transformation in
        // force at this moment. The picture therefore stays pixel for pixel in place and only the
        // path is stretched.
        cairo_set_source_surface(cr.get(), source.get(), 0, 0);
        // Edge pixels repeat outwards, so the anti-aliased rim takes the picture's own colours.
        cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
        cairo_save(cr.get());
        // Turns the unit circle into the inscribed ellipse: a 100 by 60 picture gets centre 50,30
        // and radii 50 and 30, and a square one gets a true circle.
        cairo_translate(cr.get(), w / 2.0, h / 2.0);
        cairo_scale(cr.get(), w / 2.0, h / 2.0);
        cairo_arc(cr.get(), 0, 0, 1, 0, 2 * M_PI);
        // The path is not part of the saved state, so the ellipse survives the restore and is
        // filled in plain pixel coordinates.
        cairo_restore(cr.get());
        cairo_fill(cr.get());
        cairo_surface_flush(target.get());
        // A Cairo context keeps its first error, so this single check covers the drawing calls
        // above.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    }
    if (!to.Unlock()) return nullptr;
    return out;
}

}  // namespace SOUI
