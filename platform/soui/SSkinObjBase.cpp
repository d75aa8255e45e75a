/*
 * Loads a skin's picture on demand, tints it if asked, and cuts out the frame to draw. Drawing
 * goes from the window state through StateToIndex to DrawByIndex, which takes its source from
 * FrameRect and its pixels from GetImage. The decoded picture and its tinted copy are cached
 * separately, so a new colour rebuilds only the copy, while a new source or picture drops both.
 */
#include "SSkinObjBase.h"

#include "IResProvider.h"
#include "SApplication.h"
#include "SAttrNames.h"
#include "SKitLog.h"
#include "SRenderTarget.h"

namespace SOUI {

namespace {

// A copy of `src` with each channel multiplied by `color`; premultiplied values scale the same way.
SBitmapPtr Tint(cairo_surface_t* src, COLORREF color) {
    // Cairo needs pending drawing flushed before the pixels are read directly, and the matching
    // mark_dirty after they are written.
    cairo_surface_flush(src);
    const int w = cairo_image_surface_get_width(src);
    const int h = cairo_image_surface_get_height(src);
    SBitmapPtr out = SBitmap::Create(w, h);
    if (out == nullptr) return nullptr;
    // The colour holds alpha in its top byte and red in its lowest, while the pixels below hold
    // red above green and blue.
    const unsigned a = color >> 24;
    // Per-channel factor out of 255*255: the colour's share by its alpha, the rest unchanged.
    const unsigned fr = (color & 0xFF) * a + 255 * (255 - a);
    // A share of 128 at full alpha gives 32640, turning a channel of 200 into 100; alpha 0 gives
    // 65025, which changes nothing.
    const unsigned fg = (color >> 8 & 0xFF) * a + 255 * (255 - a);
    const unsigned fb = (color >> 16 & 0xFF) * a + 255 * (255 - a);
    const int srcStride = cairo_image_surface_get_stride(src);
    const int dstStride = cairo_image_surface_get_stride(out.get());
    const unsigned char* sdata = cairo_image_surface_get_data(src);
    unsigned char* ddata = cairo_image_surface_get_data(out.get());
    for (int y = 0; y < h; ++y) {
        const auto* srow = reinterpret_cast<const uint32_t*>(sdata + y * srcStride);
        auto* drow = reinterpret_cast<uint32_t*>(ddata + y * dstStride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = srow[x];
            // No factor exceeds 255*255, so a channel never grows past the pixel's alpha and stays
            // valid premultiplied; the product also fits 32 bits.
            const uint32_t r = (p >> 16 & 0xFF) * fr / (255 * 255);
            const uint32_t g = (p >> 8 & 0xFF) * fg / (255 * 255);
            const uint32_t b = (p & 0xFF) * fb / (255 * 255);
            drow[x] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

}  // namespace

HRESULT SSkinObjBase::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL /*bLoading*/) {
    const SStringW name = LowerName(nameIn);
    int n = 0;
    if (name == L"name") {
        m_name = value;
        return S_OK;
    }
    if (name == L"src") {
        m_src = value;
        m_image.reset();
        m_tinted.reset();
        // Lets GetImage try again, even if the previous source failed.
        m_bImageTried = false;
        return S_OK;
    }
    if (name == L"states") {
        // At least one state, because FrameRect divides by the count.
        if (!ParseInt(value, &n) || n < 1) return E_FAIL;
        m_states = n;
        return S_OK;
    }
    if (name == L"scale") {
        if (!ParseInt(value, &n) || n < 1) return E_FAIL;
        m_scale = n;
        return S_OK;
    }
    if (name == L"alpha") {
        if (!ParseInt(value, &n) || n < 0 || n > 255) return E_FAIL;
        m_alpha = static_cast<BYTE>(n);
        return S_OK;
    }
    if (name == L"colorize") {
        COLORREF color = CR_INVALID;
        if (!SNamedColor::ParseColor(value, &color)) return E_FAIL;
        SetColorize(color);
        return S_OK;
    }
    // Tells a derived skin or the caller that the name is unknown here, as opposed to a bad value.
    return S_FALSE;
}

void SSkinObjBase::SetColorize(COLORREF color) {
    m_crColorize = color;
    m_tinted.reset();
}

int SSkinObjBase::StateToIndex(DWORD dwState) const {
    int index = 0;
    // The strongest state wins: disabled over pushed over hover, whatever other bits are set.
    if ((dwState & 0x08) != 0) {
        index = 3;
    } else if ((dwState & 0x02) != 0) {
        index = 2;
    } else if ((dwState & 0x01) != 0) {
        index = 1;
    }
    // State 0x05 (checked and hover) gives 5 on an eight-frame skin but stays 1 on a four-frame
    // one.
    if ((dwState & 0x04) != 0 && m_states >= 8) index += 4;
    // A disabled window on a three-frame skin asks for 3 and gets the last frame, 2.
    return index < m_states ? index : m_states - 1;
}


cairo_surface_t* SSkinObjBase::GetImage() const {
    if (m_image == nullptr && !m_bImageTried && !m_src.IsEmpty()) {
        // Marked before loading, so a source that fails is not looked up again at each draw.
        m_bImageTried = true;
        SStringW type;
        SStringW name;
        std::string bytes;
        const SApplication* app = SApplication::getSingletonPtr();
        if (app != nullptr && SplitResName(m_src, &type, &name) && app->GetRawBuffer(type, name, &bytes)) {
            m_image = SBitmap::Decode(bytes);
        }
    }
    if (m_image == nullptr || m_crColorize == CR_INVALID) return m_image.get();
    if (m_tinted == nullptr) m_tinted = Tint(m_image.get(), m_crColorize);
    // Falls back to the plain picture if the copy could not be created. The skin owns the surface
    // returned; setting a new source, colour or picture may release it.
    return m_tinted != nullptr ? m_tinted.get() : m_image.get();
}

void SSkinObjBase::SetImage(SBitmapPtr image) {
    m_image = std::move(image);
    m_tinted.reset();
    // Stops GetImage from loading "src" later, even when the image given is null.
    m_bImageTried = true;
}

CRect SSkinObjBase::FrameRect(int index, bool bVertical) const {
    cairo_surface_t* img = GetImage();
    if (img == nullptr) return CRect();
    const int w = cairo_image_surface_get_width(img);
    const int h = cairo_image_surface_get_height(img);
    // An index out of range shows the first frame instead of nothing.
    if (index < 0 || index >= m_states) index = 0;
    if (bVertical) {
        const int fh = h / m_states;
        return CRect(0, fh * index, w, fh * (index + 1));
    }
    // Division rounds down: 100 pixels in 3 states make frames of 33, and the last column is never
    // shown.
    const int fw = w / m_states;
    return CRect(fw * index, 0, fw * (index + 1), h);
}

CSize SSkinObjBase::GetSkinSize() const { return FrameRect(0, false).Size(); }

void SSkinObjBase::DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha) const {
    const CRect src = FrameRect(index, false);
    if (src.IsRectEmpty()) return;
    rt.DrawBitmap(GetImage(), rc, src, SExpandMode::Stretch, static_cast<BYTE>(m_alpha * alpha / 255));
}

}  // namespace SOUI
