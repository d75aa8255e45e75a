/*
 * Draws a skin and, over it, a picture that a background task puts into a shared bitmap holder.
 * Setting the url, or a change of scale, queues a load on the widget's one-worker pool; the task
 * gets the holder, the host window and the widget's handle, and kMsgPictureLoaded leads to the
 * repaint. Painting asks the holder for its picture each time, so the skin shows alone while there
 * is none.
 */
#include "SImageWndEx.h"

#include <cwchar>

#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

namespace {

// Decimal, or hexadecimal after "0x"; false for anything else.
bool ParseIntOrHex(const SStringW& text, int* out) {
    const std::wstring& s = text.str();
    const bool hex = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X');
    if (!hex) return ParseInt(text, out);
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long v = std::wcstoul(s.c_str() + 2, &end, 16);
    // The digits start at index 2; a sign there is refused because wcstoul would accept it. The
    // value must fit 32 bits and keeps its bit pattern, so "0xFFFFFFFF" gives -1.
    if (*end != L'\0' || errno == ERANGE || v > 0xFFFFFFFFul || s[2] == L'-' || s[2] == L'+') return false;
    *out = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

// Task names of all image widgets: the pool keeps a name once, so each start gets a new one.
std::wstring NextTaskName() {
    static int counter = 0;  // UI thread only
    return std::to_wstring(counter++);
}

// Levels 2 and 3, "medium" and "high", both draw with the High filter.
SFilterLevel ToFilter(int level) {
    if (level <= 0) return SFilterLevel::None;
    return level == 1 ? SFilterLevel::Low : SFilterLevel::High;
}

}  // namespace

SImageWndEx::SImageWndEx() : m_asyncBitmap(std::make_shared<CASyncBitmap>()), m_taskPool(std::make_unique<CTaskPool>()) {
    m_taskPool->SetMaxWorkers(1);
}

SImageWndEx::~SImageWndEx() {
    // Cancels the loads and waits for the worker before the holder is let go.
    m_taskPool.reset();
    m_asyncBitmap.reset();
}

HRESULT SImageWndEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    int number = 0;
    // Leaves the field as it was when the value does not parse.
    const auto setInt = [&](int* field) {
        if (!ParseIntOrHex(value, &number)) return E_FAIL;
        *field = number;
        return S_OK;
    };
    if (n == L"url") {
        StartLoad(value);
        return S_OK;
    }
    if (n == L"url_toconn") return setInt(&m_limits.connectTimeoutMs);
    if (n == L"url_tosend") return setInt(&m_limits.sendTimeoutMs);
    if (n == L"url_torecv") return setInt(&m_limits.receiveTimeoutMs);
    if (n == L"url_retries") return setInt(&m_limits.attempts);
    if (n == L"url_changeload") {
        if (!ParseIntOrHex(value, &number)) return E_FAIL;
        m_bLoadOnChange = number != 0;
        return S_OK;
    }
    if (n == L"keepskinratio" || n == L"wndshapechange") {
        (n == L"keepskinratio" ? m_bKeepSkinRatio : m_bWndShapeChange) = !(value == L"0");
        Invalidate();
        return S_OK;
    }
    if (n == L"filter") {
        static const wchar_t* const kLevels[] = {L"none", L"low", L"medium", L"high"};
        for (int i = 0; i < 4; ++i) {
            if (value == kLevels[i]) {
                m_nFilter = i;
                Invalidate();
                return S_OK;
            }
        }
        return E_FAIL;
    }
    if (n == L"shape") {
        if (value != L"none" && value != L"circle") return E_FAIL;
        m_nShapeNone = value == L"none" ? 1 : 0;
        Invalidate();
        return S_OK;
    }
    if (n == L"tile") {
        // The picture reads the mode as a number; the skin keeps the base's reading.
        int mode = 0;
        // A number is taken as it is, even outside 0 to 2; otherwise a true boolean means 2,
        // tiled, and anything else 0, stretched.
        m_nTile = ParseInt(value, &mode) ? mode : (ParseBool(value) ? 2 : 0);
    }
    return SImageWnd::SetAttribute(name, value, bLoading);
}

void SImageWndEx::StartLoad(const SStringW& url) {
    // With url_changeload set, the same url again starts nothing.
    if (m_bLoadOnChange && url == m_strUrl) return;
    m_asyncBitmap->SetEnabled(!url.IsEmpty());
    // The crop choice is handed over here only, so shape must be set before url to count for that
    // load.
    m_asyncBitmap->SetNoCrop(m_nShapeNone);
    m_strUrl = url;
    if (url.IsEmpty()) Invalidate();  // the picture went at once
    const ISwndContainer* container = GetContainer();
    const HWND host = container != nullptr ? container->GetHostHwnd() : nullptr;
    auto task = std::make_shared<CLoadFile>(host, url.str(), m_asyncBitmap, GetSwnd(), m_limits);
    m_taskPool->AddTask(NextTaskName(), std::move(task));
}

BOOL SImageWndEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (msg != CLoadFile::kMsgPictureLoaded) return SImageWnd::ProcessSwndMessage(msg, wParam, lParam, lResult);
    lResult = 0;
    Invalidate();
    SetMsgHandled(TRUE);
    return TRUE;
}

void SImageWndEx::OnScaleChanged(int scale) {
    // The base may keep its scale, so the values before and after are compared and an unchanged
    // one starts no load.
    const int before = GetScale();
    SImageWnd::OnScaleChanged(scale);
    if (GetScale() != before) StartLoad(m_strUrl);
}

CRect SImageWndEx::FitSkinRect(const CRect& rc, const CSize& skin) {
    const int w = rc.Width();
    const int h = rc.Height();
    int fitW = skin.cx;
    int fitH = skin.cy;
    // A 200 x 100 skin in a 100 x 100 rectangle takes the full width, becomes 100 x 50 and lands
    // 25 pixels down. A 100 x 200 skin would stay 200 high that way, so its height is cut to 100
    // and its width to 50. A zero size skips the division.
    if (skin.cx > 0 && skin.cy > 0 && (skin.cx > w || skin.cy > h)) {
        const double ratio = static_cast<double>(skin.cx) / skin.cy;
        fitW = w;
        fitH = static_cast<int>(w / ratio);
        if (fitH > h) {
            fitH = h;
            fitW = static_cast<int>(h * ratio);
        }
    }
    const int left = rc.left + (w - fitW) / 2;
    const int top = rc.top + (h - fitH) / 2;
    return CRect(left, top, left + fitW, top + fitH);
}

void SImageWndEx::DrawSkin(SRenderTarget& rt, const CRect& rc) {
    SSkinObjBase* skin = GetSkin();
    if (!m_bKeepSkinRatio || skin == nullptr) {
        SImageWnd::OnDrawContent(rt);
        return;
    }
    skin->DrawByIndex(rt, FitSkinRect(rc, skin->GetSkinSize()), GetIcon());
}

void SImageWndEx::OnDrawContent(SRenderTarget& rt) {
    const CRect rc = GetClientRect();
    // The same flag guards the push and the pop, which must stay paired; the clip covers skin and
    // picture alike.
    const bool clip = m_bWndShapeChange && m_nShapeNone == 0;
    if (clip) rt.PushClipEllipse(rc);
    DrawSkin(rt, rc);
    if (SBitmapPtr picture = m_asyncBitmap->GetBitmap()) {
        static constexpr SExpandMode kModes[] = {SExpandMode::Stretch, SExpandMode::NoStretch, SExpandMode::Tile};
        // Also keeps the index inside kModes; for another mode only the skin is drawn.
        if (m_nTile >= 0 && m_nTile <= 2) {
            rt.DrawBitmap(picture.get(), rc, CRect(), kModes[m_nTile], 0xFF, ToFilter(m_nFilter));
        }
    }
    if (clip) rt.PopClip();
}

}  // namespace SOUI
