#include "SSkinObjBase.h"

#include "IResProvider.h"
#include "SApplication.h"
#include "SAttrNames.h"
#include "SKitLog.h"
#include "SRenderTarget.h"

namespace SOUI {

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
        m_bImageTried = false;
        return S_OK;
    }
    if (name == L"states") {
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
    return S_FALSE;
}

int SSkinObjBase::StateToIndex(DWORD dwState) const {
    int index = 0;
    if ((dwState & 0x08) != 0) {
        index = 3;
    } else if ((dwState & 0x02) != 0) {
        index = 2;
    } else if ((dwState & 0x01) != 0) {
        index = 1;
    }
    if ((dwState & 0x04) != 0 && m_states >= 8) index += 4;
    return index < m_states ? index : m_states - 1;
}


cairo_surface_t* SSkinObjBase::GetImage() const {
    if (m_image == nullptr && !m_bImageTried && !m_src.IsEmpty()) {
        m_bImageTried = true;
        SStringW type;
        SStringW name;
        std::string bytes;
        const SApplication* app = SApplication::getSingletonPtr();
        if (app != nullptr && SplitResName(m_src, &type, &name) && app->GetRawBuffer(type, name, &bytes)) {
            m_image = SBitmap::Decode(bytes);
        }
    }
    return m_image.get();
}

void SSkinObjBase::SetImage(SBitmapPtr image) {
    m_image = std::move(image);
    m_bImageTried = true;
}

CRect SSkinObjBase::FrameRect(int index, bool bVertical) const {
    cairo_surface_t* img = GetImage();
    if (img == nullptr) return CRect();
    const int w = cairo_image_surface_get_width(img);
    const int h = cairo_image_surface_get_height(img);
    if (index < 0 || index >= m_states) index = 0;
    if (bVertical) {
        const int fh = h / m_states;
        return CRect(0, fh * index, w, fh * (index + 1));
    }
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
