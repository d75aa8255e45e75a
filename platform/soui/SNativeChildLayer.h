#pragma once
// Native children of a host window (widgets GTK draws itself, such as a web view) live in a
// GtkFixed laid over the host's drawing area. The fixed layer passes input through where it has
// no child, so the drawing area keeps the rest of the window. UI thread only.

#include <gtk/gtk.h>

#include "WinTypes.h"

namespace SOUI {

// Puts `area` into `window` under a fixed layer for native children and marks the window as
// the GTK window of `hwnd`.
void AttachNativeChildLayer(GtkWindow* window, GtkWidget* area, HWND hwnd);

// The container for native children of `hwnd`: a GtkFixed whose origin is the client area's
// top-left corner. Null when the host has no GTK window (no display, or not created yet).
GtkContainer* GetNativeChildContainer(HWND hwnd);

// The GTK window that shows `hwnd`, or null (no display, not created yet, or not a host).
GtkWindow* GetHostGtkWindow(HWND hwnd);

}  // namespace SOUI
