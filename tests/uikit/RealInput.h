#pragma once
// Real input for the GUI tests: whether a host is on the display at its size, and XTest
// presses at a host's client points. Include it last: Xlib's macros (None, Bool, Status) would
// break headers that come after it.

#include <gtk/gtk.h>

#include "CPoint.h"
#include "GtkUriSource.h"
#include "MessagePump.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace uikit_testing {

// Mapped, and GTK has given its widgets the host's size: before that a click may land on the
// bare toplevel beside a drawing area that has not grown yet.
inline bool IsLaidOut(const SOUI::SHostWnd& host) {
    auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
    if (presenter == nullptr || !presenter->IsMapped()) return false;
    RECT rc{};
    host.GetWindowRect(&rc);
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(presenter->GetGtkWindow()));
    return content != nullptr && gtk_widget_get_allocated_width(content) == rc.right - rc.left &&
           gtk_widget_get_allocated_height(content) == rc.bottom - rc.top;
}

// A real press and release at a client point of `host`; false when it is not on the display.
inline bool ClickAt(Display* display, SOUI::SHostWnd& host, const SOUI::CPoint& client) {
    auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
    if (presenter == nullptr) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())), &x, &y);
    XTestFakeMotionEvent(display, -1, x + client.x, y + client.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return true;
}

// The colour (0xRRGGBB) the X server shows at a point of the screen; 0 when it cannot be read.
inline unsigned long ScreenPixel(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The real pointer pressed on `source` (at 60,60 on the screen) and pulled past GTK's drag
// threshold; true once the drag began. The button stays down.
inline bool BeginDrag(Display* display, const UriSource& source) {
    auto moveTo = [display](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
    };
    moveTo(60, 60);
    if (!testing_support::PumpUntil([&] { return source.pointerInside; })) return false;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    for (int step = 1; step <= 4 && !source.began; ++step) {
        moveTo(60 + step * 10, 60);
        testing_support::PumpUntil([&] { return source.began; }, 1);
    }
    return testing_support::PumpUntil([&] { return source.began; });
}

}  // namespace uikit_testing
