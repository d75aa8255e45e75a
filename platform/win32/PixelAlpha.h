#pragma once
// Straight and premultiplied alpha for one 0xAARRGGBB pixel, shared by the GDI+ layer's bitmaps.

#include <cstdint>

namespace Gdiplus {

inline uint32_t Premultiply(uint32_t v) {
    const uint32_t a = v >> 24;
    if (a == 0xFF) return v;
    const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((v >> 16) & 0xFF) << 16) | (mul((v >> 8) & 0xFF) << 8) | mul(v & 0xFF);
}

inline uint32_t Unpremultiply(uint32_t v) {
    const uint32_t a = v >> 24;
    if (a == 0xFF) return v;
    if (a == 0) return 0;
    const auto div = [a](uint32_t c) { return c >= a ? 0xFFu : (c * 255 + a / 2) / a; };
    return (a << 24) | (div((v >> 16) & 0xFF) << 16) | (div((v >> 8) & 0xFF) << 8) | div(v & 0xFF);
}

}  // namespace Gdiplus
