#pragma once
// What a presenter paints from: the host's back buffer. A presenter shows the buffer and, when
// told OnInvalidate, schedules a redraw (gtk_widget_queue_draw); in its draw handler it calls
// RenderBackBuffer and copies the returned surface. The host repaints only what is dirty.

#include <cairo.h>

namespace SOUI {

class IBackBufferSource {
public:
    virtual ~IBackBufferSource() = default;
    // Paints the pending dirty area and returns the back buffer: a CAIRO_FORMAT_ARGB32 image
    // surface of the client size, owned by the host, valid until the next call, a resize or
    // the host's destruction. Null while the client area is empty.
    virtual cairo_surface_t* RenderBackBuffer() = 0;
};

}  // namespace SOUI
