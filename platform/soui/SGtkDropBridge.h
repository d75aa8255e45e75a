#pragma once
// Makes a host's GTK window a drop site: drags of any kind are offered to the window's
// registered drop target (SNativeDragSession), and a drop of "text/uri-list" hands over the
// local files it names; other data reaches the target without a file list. Owned by the
// presenter of the area; UI thread only.

#include <gtk/gtk.h>

#include <string_view>

#include "SNativeDragSession.h"

namespace SOUI {

class SGtkDropBridge {
public:
    // `window` borrowed, lives as long as the bridge. It is the toplevel, not the drawing area:
    // the native-child layer over the area would hide the area from GTK's search for a drop
    // site. Hosts have no frame, so its coordinates are the client area's.
    SGtkDropBridge(GtkWidget* window, HWND hwnd);
    ~SGtkDropBridge();
    SGtkDropBridge(const SGtkDropBridge&) = delete;
    SGtkDropBridge& operator=(const SGtkDropBridge&) = delete;

private:
    static gboolean OnMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void OnLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void OnDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               GtkSelectionData* data, guint info, guint time, gpointer self);
    // GTK says "leave" before "drop" too: the leave waits for an idle, which a drop cancels.
    static gboolean OnLeaveIdle(gpointer self);
    void CancelPendingLeave();
    void FinishDrop(GdkDragContext* context, const DropPathList& paths, guint time);
    DWORD KeyState() const;

    GtkWidget* m_widget;
    SNativeDragSession m_session;
    guint m_leaveIdle = 0;
    CPoint m_ptLast;
    bool m_bDropping = false;
};

}  // namespace SOUI
