#pragma once
// Real input for GUI tests of the program's windows: presses and keys through XTest on the
// X display, and a check that GTK has laid a shown host out. Header only.

#include <gtk/gtk.h>

#include "SGtkPresenter.h"
#include "SHostWnd.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace uikit_testing {

// A real press and release at a client point of `host`; false when it has no GTK window.
inline bool RealClickAt(Display* display, SOUI::SHostWnd& host, const SOUI::CPoint& client) {
    auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
    if (presenter == nullptr || presenter->GetGtkWindow() == nullptr) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())), &x, &y);
    XTestFakeMotionEvent(display, -1, x + client.x, y + client.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return true;
}

// Shown, and GTK has given its widgets the host's size: before that a click may land on the
// bare toplevel beside a drawing area that has not grown yet.
inline bool IsLaidOut(const SOUI::SHostWnd& host, const SOUI::SGtkPresenter& presenter) {
    RECT rc{};
    host.GetWindowRect(&rc);
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(presenter.GetGtkWindow()));
    return presenter.IsMapped() && content != nullptr && gtk_widget_get_allocated_width(content) == rc.right - rc.left &&
           gtk_widget_get_allocated_height(content) == rc.bottom - rc.top;
}

}  // namespace uikit_testing
