/*
 * Moves pictures between encoded bytes, gdk-pixbuf pictures and Cairo surfaces. Decode loads the
 * bytes into a pixbuf and passes it to FromPixbuf, which fills a surface from Create; Create goes
 * through Adopt, where a failed surface becomes null. Resize paints into a new surface the same
 * way. Colours are stored multiplied by alpha, and GetPixel divides it out again.
 */
#include "SBitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "Utf.h"

namespace SOUI {

// Ownership passes on every path: a surface in an error state is destroyed here, so the caller
// must not destroy it after a null result.
SBitmapPtr SBitmap::Adopt(cairo_surface_t* surface) {
    if (surface == nullptr) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return SBitmapPtr(surface, cairo_surface_destroy);
}

SBitmapPtr SBitmap::Create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Cairo reports failure through an error surface instead of a null pointer; Adopt turns that
    // into null.
    return Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

SBitmapPtr SBitmap::FromPixbuf(const GdkPixbuf* pix) {
    if (pix == nullptr) return nullptr;
    const int w = gdk_pixbuf_get_width(pix);
    const int h = gdk_pixbuf_get_height(pix);
    const int channels = gdk_pixbuf_get_n_channels(pix);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pix) != FALSE;
    const int srcStride = gdk_pixbuf_get_rowstride(pix);
    const guchar* src = gdk_pixbuf_read_pixels(pix);
    SBitmapPtr bmp = Create(w, h);
    if (bmp == nullptr) return nullptr;
    cairo_surface_t* s = bmp.get();
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are found through the two strides, since either side may pad its rows.
        const guchar* p = src + static_cast<size_t>(y) * srcStride;
        auto* q = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x, p += channels) {
            const uint32_t a = hasAlpha ? p[3] : 0xFF;
            // Premultiplies with rounding: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
            // plain division would give 100.
            const uint32_t r = (p[0] * a + 127) / 255;
            const uint32_t g = (p[1] * a + 127) / 255;
            const uint32_t b = (p[2] * a + 127) / 255;
            q[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return bmp;
}

SBitmapPtr SBitmap::Resize(cairo_surface_t* src, int width, int height) {
    if (src == nullptr) return nullptr;
    SBitmapPtr out = Create(width, height);
    if (out == nullptr) return nullptr;
    const int sw = cairo_image_surface_get_width(src);
    const int sh = cairo_image_surface_get_height(src);
    // A source without pixels yields the blank bitmap and keeps the scale below from dividing by
    // zero.
    if (sw <= 0 || sh <= 0) return out;
    {
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(out.get()), cairo_destroy);
        // The scale is set before the source so that the picture is scaled with it: 100 pixels
        // drawn into 50 use a factor of 0.5.
        cairo_scale(cr.get(), static_cast<double>(width) / sw, static_cast<double>(height) / sh);
        cairo_set_source_surface(cr.get(), src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BEST);
        // Edge pixels repeat outwards, so the border does not fade into transparency.
        cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(out.get());
    return out;
}

SBitmapPtr SBitmap::Decode(std::string_view bytes, std::string* error) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* err = nullptr;
    // Closing tells the loader that the data has ended, so a truncated picture can still fail here
    // after a successful write.
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &err) &&
                    gdk_pixbuf_loader_close(loader, &err);
    // The loader owns this pixbuf and no reference is taken, so the copy has to be made before the
    // loader is released.
    GdkPixbuf* pix = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!ok && err == nullptr) gdk_pixbuf_loader_close(loader, nullptr);
    if (pix == nullptr) {
        if (error != nullptr) *error = err != nullptr ? err->message : "not a picture";
        if (err != nullptr) g_error_free(err);
        g_object_unref(loader);
        return nullptr;
    }
    SBitmapPtr bmp = FromPixbuf(pix);
    if (bmp == nullptr && error != nullptr) *error = "out of memory";
    g_object_unref(loader);
    return bmp;
}

bool SBitmap::SaveToPng(cairo_surface_t* surface, const SStringW& path, std::string* error) {
    if (surface == nullptr) {
        if (error != nullptr) *error = "nothing to write";
        return false;
    }
    const cairo_status_t st = cairo_surface_write_to_png(surface, win32::PathToNative(path.str()).c_str());
    if (st == CAIRO_STATUS_SUCCESS) return true;
    if (error != nullptr) *error = cairo_status_to_string(st);
    return false;
}

bool SBitmap::EncodePng(cairo_surface_t* surface, std::string* out) {
    if (surface == nullptr || out == nullptr) return false;
    out->clear();
    // Cairo delivers the PNG in pieces, which are joined in `out`. A failure part way leaves the
    // pieces written so far.
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    return cairo_surface_write_to_png_stream(surface, append, out) == CAIRO_STATUS_SUCCESS;
}

uint32_t SBitmap::GetPixel(cairo_surface_t* surface, int x, int y) {
    if (surface == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface)) {
        return 0;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const uint32_t v =
        *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface) +
                                           static_cast<size_t>(x) * 4);
    const uint32_t a = v >> 24;
    // Alpha 0 holds no recoverable colour and would divide by zero.
    if (a == 0) return 0;
    // Undoes the premultiplication with rounding: 101 at alpha 128 gives (25755 + 64) / 128 = 201.
    // The cap covers a channel larger than its alpha.
    const auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
}

}  // namespace SOUI
