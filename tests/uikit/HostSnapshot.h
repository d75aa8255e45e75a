#pragma once
// A screenshot of several hosts as the display shows them: each host's back buffer at its
// screen place, later ones over earlier ones (popups, toasts), on a grey desktop around their
// union. Header-only: the test folder builds only *Test.cpp files.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "SBitmap.h"
#include "SHostWnd.h"

namespace uikit_testing {

inline bool SaveHostsPng(std::initializer_list<SOUI::SHostWnd*> hosts, const std::filesystem::path& png,
                         std::string* error) {
    SOUI::CRect all;
    bool first = true;
    for (SOUI::SHostWnd* h : hosts) {
        SOUI::CRect rc;
        h->GetWindowRect(&rc);
        if (first) all = rc;
        all = SOUI::CRect(std::min<int>(all.left, rc.left), std::min<int>(all.top, rc.top),
                          std::max<int>(all.right, rc.right), std::max<int>(all.bottom, rc.bottom));
        first = false;
    }
    const int border = 16;
    all.InflateRect(border, border);
    SOUI::SBitmapPtr shot = SOUI::SBitmap::Create(all.Width(), all.Height());
    if (shot == nullptr) {
        *error = "cannot make the picture";
        return false;
    }
    cairo_t* cr = cairo_create(shot.get());
    cairo_set_source_rgb(cr, 0x5A / 255.0, 0x63 / 255.0, 0x6E / 255.0);
    cairo_paint(cr);
    for (SOUI::SHostWnd* h : hosts) {
        SOUI::CRect rc;
        h->GetWindowRect(&rc);
        cairo_set_source_surface(cr, h->RenderBackBuffer(), rc.left - all.left, rc.top - all.top);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    std::string bytes;
    if (!SOUI::SBitmap::EncodePng(shot.get(), &bytes)) {
        *error = "cannot encode the PNG";
        return false;
    }
    std::ofstream out(png, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) *error = "cannot write " + png.string();
    return static_cast<bool>(out);
}

}  // namespace uikit_testing
