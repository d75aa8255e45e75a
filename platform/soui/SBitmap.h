#pragma once
// Decoded pictures as Cairo image surfaces (ARGB32, premultiplied). The factory functions
// keep no shared state and may be called from worker threads.

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "SString.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace SOUI {

using SBitmapPtr = std::shared_ptr<cairo_surface_t>;

class SBitmap {
public:
    // PNG or JPEG bytes; null and `error` set when they do not decode.
    static SBitmapPtr Decode(std::string_view bytes, std::string* error = nullptr);
    // A blank (transparent) bitmap; null for a non-positive size.
    static SBitmapPtr Create(int width, int height);
    // Takes over one reference of `surface`.
    static SBitmapPtr Adopt(cairo_surface_t* surface);
    // A copy of a gdk-pixbuf picture (RGB or RGBA); null when it cannot be made.
    static SBitmapPtr FromPixbuf(const GdkPixbuf* pixbuf);
    // `src` scaled to `width` x `height` with a smooth filter; null for a non-positive size.
    static SBitmapPtr Resize(cairo_surface_t* src, int width, int height);
    // Writes `surface` as PNG; false with `error` when it cannot be written.
    static bool SaveToPng(cairo_surface_t* surface, const SStringW& path, std::string* error = nullptr);
    // `surface` as PNG bytes; false when it cannot be encoded.
    static bool EncodePng(cairo_surface_t* surface, std::string* out);
    // The pixel at (x, y) as 0xAARRGGBB, un-premultiplied; 0 outside.
    static uint32_t GetPixel(cairo_surface_t* surface, int x, int y);
};

}  // namespace SOUI
