#pragma once
// Pixel helpers shared by the paint tests: colours as GetPixel reports them, and small
// pictures drawn by the test and encoded as PNG resources.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "../support/KitTestApp.h"
#include "SBitmap.h"
#include "SFixedTextMeasurer.h"
#include "SRenderTarget.h"
#include "Utf.h"

namespace paint_test {

// Colours the paint tests draw and look for.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr COLORREF kRed = SOUI::RGBA(0xFF, 0, 0, 0xFF);
constexpr COLORREF kGreen = SOUI::RGBA(0, 0xFF, 0, 0xFF);

// An opaque RGBA colour as 0xAARRGGBB.
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// The bounding box of the pixels of `area` that `ink` accepts (given 0xAARRGGBB); empty when
// there are none.
template <class Pred>
SOUI::CRect InkBounds(cairo_surface_t* s, const SOUI::CRect& area, Pred ink) {
    SOUI::CRect box;
    bool any = false;
    for (int y = std::max(0, area.top); y < std::min(area.bottom, cairo_image_surface_get_height(s)); ++y) {
        for (int x = std::max(0, area.left); x < std::min(area.right, cairo_image_surface_get_width(s)); ++x) {
            if (!ink(SOUI::SBitmap::GetPixel(s, x, y))) continue;
            if (!any) box = SOUI::CRect(x, y, x + 1, y + 1);
            box = SOUI::CRect(std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                              std::max<int>(box.bottom, y + 1));
            any = true;
        }
    }
    return box;
}

// Expects each opaque pixel of `picture` within `src` at the same place relative to `at` in
// `shown`; returns how many pixels were compared.
inline int ExpectOpaquePixels(cairo_surface_t* shown, cairo_surface_t* picture, const SOUI::CRect& src,
                              const SOUI::CPoint& at) {
    int compared = 0;
    for (int y = src.top; y < src.bottom; ++y) {
        for (int x = src.left; x < src.right; ++x) {
            const uint32_t want = SOUI::SBitmap::GetPixel(picture, x, y);
            if (want >> 24 != 0xFF) continue;
            ++compared;
            EXPECT_EQ(SOUI::SBitmap::GetPixel(shown, at.x + x - src.left, at.y + y - src.top), want) << x << "," << y;
        }
    }
    return compared;
}

// A `width` x `height` picture painted by `paint`, as PNG bytes.
inline std::string PaintPng(int width, int height, const std::function<void(SOUI::SRenderTarget&)>& paint) {
    SOUI::SBitmapPtr bmp = SOUI::SBitmap::Create(width, height);
    SOUI::SFixedTextMeasurer m;
    {
        SOUI::SRenderTarget rt(bmp.get(), &m);
        paint(rt);
    }
    cairo_surface_flush(bmp.get());
    std::string png;
    EXPECT_TRUE(SOUI::SBitmap::EncodePng(bmp.get(), &png));
    return png;
}

// Writes the layout "layout:<name>" and the UI definition "uidef:<name>" holding one skin
// `skin`: a single frame of `size` in `color`; then loads the definition.
inline void WriteSolidSkinLayout(const testing_support::KitTestApp& kit, const std::string& name,
                                 const std::string& skin, const SOUI::CSize& size, COLORREF color,
                                 const std::string& layout) {
    kit.WriteRes("uidef", name + ".xml",
                 "<uidef><skin><imglist name='" + skin + "' src='img:" + skin + "'/></skin></uidef>");
    kit.WriteRes("img", skin + ".png", PaintPng(size.cx, size.cy, [&](SOUI::SRenderTarget& rt) {
                     rt.FillRect(SOUI::CRect(0, 0, size.cx, size.cy), color);
                 }));
    kit.WriteRes("layout", name + ".xml", layout);
    EXPECT_TRUE(kit.app().InitUiDef(SOUI::SStringW(win32::DecodeUtf8("uidef:" + name))));
}

}  // namespace paint_test
