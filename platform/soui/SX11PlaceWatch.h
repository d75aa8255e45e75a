#pragma once
// Where a GTK window on an X display stands on the root window. A reparenting window manager
// puts the window into a frame (where the window stands at 0,0) and may move that frame later
// without a word to the window: openbox does so at map time. Configure reports of the window
// alone therefore cannot be trusted for its place; this watch also follows the frame the
// window manager made, and says when the place may have changed. It also tells the server's
// time, which the window manager wants with a request for the focus. Does nothing off X11. UI
// thread only.

#include <gtk/gtk.h>

#include <functional>

#include "CPoint.h"

namespace SOUI {

class SX11PlaceWatch {
public:
    // `window` is realized; `moved` is called whenever its place may have changed (a new frame,
    // the frame moved). Both outlive the watch.
    SX11PlaceWatch(GtkWidget* window, std::function<void()> moved);
    ~SX11PlaceWatch();
    SX11PlaceWatch(const SX11PlaceWatch&) = delete;
    SX11PlaceWatch& operator=(const SX11PlaceWatch&) = delete;

    // The window's top-left corner on the root window, asked of the server now; false off X11
    // or when the window is gone.
    static bool RootOrigin(GtkWidget* window, CPoint* origin);
    // The X server's time now, asked through `window` (which selects property changes);
    // GDK_CURRENT_TIME off X11.
    static guint32 ServerTime(GtkWidget* window);
    // True when a window manager maximises the window (sizing it itself); off X11 the
    // compositor always does.
    static bool ManagerMaximises(GtkWidget* window);

private:
    static GdkFilterReturn OnWindowEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    static GdkFilterReturn OnFrameEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    // Follows the window's top-most ancestor below the root (its frame; none without one).
    void WatchFrame();

    GdkWindow* m_window = nullptr;  // null off X11
    std::function<void()> m_moved;
    unsigned long m_frame = 0;  // the frame's X id, 0 when none is watched
};

}  // namespace SOUI
