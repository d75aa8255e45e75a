/*
 * Follows the place of a GTK window on an X display by listening to raw X events through two GDK
 * filters. The filter on the window itself notices when a window manager reparents it, and
 * WatchFrame then looks up the new frame and selects its structure events. The display-wide filter
 * picks out that frame's events and either calls the callback or looks the frame up again. Both
 * paths share m_frame, which is 0 while no frame is followed. The static queries need no watch
 * object and ask GDK or the server directly.
 */
#include "SX11PlaceWatch.h"

#include <gdk/gdkx.h>

namespace SOUI {

namespace {

// The ancestor of `xid` whose parent is the root: its frame, or itself when it has none; 0 when
// the server cannot tell (the window went).
Window TopAncestor(Display* display, Window xid) {
    Window current = xid;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A zero return leaves the output pointers unfilled, so there is nothing to free on this
        // path.
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
}

}  // namespace

SX11PlaceWatch::SX11PlaceWatch(GtkWidget* window, std::function<void()> moved) : m_moved(std::move(moved)) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
    m_window = gdk;
    gdk_window_add_filter(m_window, OnWindowEvent, this);
    // The frame belongs to the window manager and has no GdkWindow here, so only a filter on the
    // null window, which sees events for every window, can catch its events.
    gdk_window_add_filter(nullptr, OnFrameEvent, this);
}

SX11PlaceWatch::~SX11PlaceWatch() {
    // A null m_window means the constructor added no filters. Otherwise both must go, since they
    // hold this object as their raw data pointer.
    if (m_window == nullptr) return;
    gdk_window_remove_filter(m_window, OnWindowEvent, this);
    gdk_window_remove_filter(nullptr, OnFrameEvent, this);
}

guint32 SX11PlaceWatch::ServerTime(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return GDK_CURRENT_TIME;
    return gdk_x11_get_server_time(gdk);
}

bool SX11PlaceWatch::RootOrigin(GtkWidget* window, CPoint* origin) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    GdkDisplay* gdkDisplay = gdk_window_get_display(gdk);
    int x = 0;
    int y = 0;
    Window child = 0;
    // The window may vanish on the server meanwhile; without the trap the resulting X error would
    // end the program.
    gdk_x11_display_error_trap_push(gdkDisplay);
    const Bool ok = XTranslateCoordinates(display, GDK_WINDOW_XID(gdk), DefaultRootWindow(display), 0, 0, &x, &y,
                                          &child);
    // The pop stands first in the condition so that it runs whatever the translation returned,
    // keeping push and pop paired.
    const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || ok == False;
    if (failed) return false;
    // X answers in device pixels, GTK counts in scaled units: at scale 2 an x of 301 becomes 150.
    const int scale = gdk_window_get_scale_factor(gdk);
    *origin = CPoint(x / scale, y / scale);
    return true;
}

bool SX11PlaceWatch::ManagerMaximises(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (screen == nullptr || !GDK_IS_X11_SCREEN(screen)) return true;
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) !=
           FALSE;
}

GdkFilterReturn SX11PlaceWatch::OnWindowEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    const auto* e = static_cast<const XEvent*>(xevent);
    auto* watch = static_cast<SX11PlaceWatch*>(self);
    if (e->type == ReparentNotify && e->xreparent.window == GDK_WINDOW_XID(watch->m_window)) watch->WatchFrame();
    return GDK_FILTER_CONTINUE;
}

GdkFilterReturn SX11PlaceWatch::OnFrameEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    const auto* e = static_cast<const XEvent*>(xevent);
    auto* watch = static_cast<SX11PlaceWatch*>(self);
    if (watch->m_frame == 0 || e->xany.window != watch->m_frame) return GDK_FILTER_CONTINUE;
    if (e->type == ConfigureNotify) {
        watch->m_moved();
    } else if (e->type == DestroyNotify || e->type == ReparentNotify) {
        // A frame that was destroyed or put into another frame is no longer the top-most ancestor,
        // so the search starts again from the window.
        watch->WatchFrame();
    }
    return GDK_FILTER_CONTINUE;
}

void SX11PlaceWatch::WatchFrame() {
    Display* display = GDK_WINDOW_XDISPLAY(m_window);
    GdkDisplay* gdkDisplay = gdk_window_get_display(m_window);
    const Window own = GDK_WINDOW_XID(m_window);
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window frame = TopAncestor(display, own);
    // Both a window without a frame and a failed lookup end as 0, which switches OnFrameEvent off.
    if (frame == own) frame = 0;
    if (frame != m_frame) {
        // Only the frame's own changes: what the window manager selected on it stays its own.
        if (m_frame != 0) XSelectInput(display, m_frame, NoEventMask);
        if (frame != 0) XSelectInput(display, frame, StructureNotifyMask);
        m_frame = frame;
    }
    // The old frame may already be destroyed when its events are deselected, so X errors from this
    // whole step are dropped.
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    // The frame may have moved before it was watched.
    m_moved();
}

}  // namespace SOUI
