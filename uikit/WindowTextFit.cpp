#include "WindowTextFit.h"

#include "SApplication.h"
#include "SBitmap.h"
#include "SRenderTarget.h"

namespace SOUI {

namespace {

constexpr wchar_t kDots[] = L"...";
// DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM: placement means nothing when measuring.
constexpr UINT kAlignmentBits = 0x0F;

const ITextMeasurer* AppMeasurer() {
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? &app->GetTextMeasurer() : nullptr;
}

int CharWidth(const ITextMeasurer& measurer, wchar_t ch, int fontPx) {
    return measurer.MeasureLine(SStringW(ch), fontPx).cx;
}

}  // namespace

CSize MeasureWindowText(SWindow* window, const SStringW& text) {
    if (text.IsEmpty() || window == nullptr) return CSize();
    const ITextMeasurer* measurer = AppMeasurer();
    // Nothing is drawn: an empty surface is enough to hold the render target.
    const SBitmapPtr surface = SBitmap::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    if (measurer == nullptr || surface == nullptr || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return CSize();
    }
    SRenderTarget rt(surface.get(), measurer);
    CRect rc(0, 0, 10000, 10000);
    window->DrawText(rt, text, &rc, (window->GetTextFormat() & ~kAlignmentBits) | DT_CALCRECT);
    return CSize(rc.right, rc.bottom);
}

SStringW EllipsizeTextMiddle(const SStringW& text, SWindow* window) {
    const ITextMeasurer* measurer = AppMeasurer();
    if (window == nullptr || measurer == nullptr) return text;
    const int fontPx = window->GetFontPx();
    // The client rectangle is already without the padding.
    const int width = window->GetClientRect().Width();
    if (measurer->MeasureLine(text, fontPx).cx < width) return text;
    const int dots = measurer->MeasureLine(SStringW(kDots), fontPx).cx;
    if (width < dots) return SStringW();
    const int half = (width - dots) / 2;
    const std::wstring& s = text.str();
    size_t front = 0;
    for (int sum = 0; front < s.size(); ++front) {
        sum += CharWidth(*measurer, s[front], fontPx);
        if (sum > half) break;
    }
    // The back never reaches into the front: with kerning, single characters may add up to
    // less than the whole text.
    size_t back = s.size();
    for (int sum = 0; back > front; --back) {
        sum += CharWidth(*measurer, s[back - 1], fontPx);
        if (sum > half) break;
    }
    return SStringW(s.substr(0, front) + kDots + s.substr(back));
}

}  // namespace SOUI
