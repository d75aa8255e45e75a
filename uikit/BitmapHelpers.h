#pragma once
// Conversions between the kit's bitmaps (premultiplied ARGB32 Cairo images) and GDI+ bitmaps,
// and the circular crop of round avatars. Keep no state; safe on any thread.

#include <memory>

#include "GdiPlus.h"
#include "SBitmap.h"

namespace SOUI {

// A GDI+ copy of `bmp` (same size, pixels unchanged); null for null input, a bitmap that is not
// an ARGB32 image, or a failed lock.
std::unique_ptr<Gdiplus::Bitmap> SouiBitmapToGdiplus(const SBitmapPtr& bmp);
// A kit bitmap of `bmp`'s size and pixels; null for null input or a failed lock.
SBitmapPtr GdiplusBitmapToSoui(Gdiplus::Bitmap* bmp);
// A new bitmap of `src`'s size whose inscribed ellipse carries `src`'s pixels with an
// anti-aliased edge; everything outside is fully transparent. Null for null input.
std::unique_ptr<Gdiplus::Bitmap> CropToCircle(Gdiplus::Bitmap* src);

}  // namespace SOUI
