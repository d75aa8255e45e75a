#pragma once
// Helpers of the GUI tests that run the real web engine: pumping the kit's messages together
// with WebKit's replies, and a host's picture with its web view's page painted in (the page is
// a native child, so the host's own back buffer shows only the widget's background).
// Header only.

#include <cairo.h>
#include <glib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "MessagePump.h"
#include "SHostWnd.h"
#include "SWkeWebkit.h"
#include "TempDir.h"

namespace uikit_testing {

// Pumps the kit's messages and the default GLib context until `done` or `seconds`.
inline bool PumpWithGLib(const std::function<bool()>& done, int seconds = 20) {
    return testing_support::PumpUntil(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return done();
        },
        seconds);
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using ScopedSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// The host's picture with `web`'s page over the widget's rectangle; null with `error` set when
// the host cannot be drawn. Without a page picture yet, the host's picture alone.
inline ScopedSurface HostShotWithPage(SOUI::SHostWnd& host, SOUI::SWkeWebkit& web, const wkeFunctionTable& wke,
                                      std::string* error) {
    testing_support::TempDir scratch;
    const std::filesystem::path png = scratch.path() / "host.png";
    if (!host.SaveToPng(SOUI::SStringW(png.wstring()), error)) return nullptr;
    ScopedSurface shot(cairo_image_surface_create_from_png(png.c_str()));
    if (cairo_surface_status(shot.get()) != CAIRO_STATUS_SUCCESS) {
        *error = "host picture unreadable";
        return nullptr;
    }
    auto* page = static_cast<cairo_surface_t*>(wke.wkeGetViewDC(web.GetWebView()));
    if (page == nullptr) return shot;
    const SOUI::CRect rc = web.GetWindowRect();
    cairo_t* cr = cairo_create(shot.get());
    cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, page, rc.left, rc.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(shot.get());
    return shot;
}

}  // namespace uikit_testing
