#pragma once
// Which GDK backend the program's windows take. On a Wayland session a program cannot place its
// own windows, and the kit places every popup, mask and dialog by screen position; XWayland
// lets it. So X11 comes first wherever there is one, Wayland otherwise; a GDK_BACKEND the user
// set decides alone. Header-only: the splash program, which links GTK alone, uses it too.

#include <gdk/gdk.h>

#include <cstdlib>

namespace SOUI {

// Before GTK opens its display (gtk_init*); later calls change nothing.
inline void ChooseGdkBackend() {
    if (std::getenv("GDK_BACKEND") == nullptr) gdk_set_allowed_backends("x11,wayland");
}

}  // namespace SOUI
