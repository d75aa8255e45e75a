/*
 * Wraps a small top-level window whose event box is a GTK drag source. GTK calls the static
 * handlers with the object as user data, and they set public flags that a test can poll while the
 * main loop runs: pointerInside on entering, began and ended around the drag. The drag context is
 * kept only between begin and end, and Accepted reads the destination's answer from it. FileUri
 * builds entries for the list the constructor takes.
 */
#pragma once
// A second GTK window that offers a text/uri-list when a real drag (XTest) starts on it, for
// the GUI tests of drops.

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace uikit_testing {

// A second GTK window that offers a text/uri-list when a drag starts on it.
class UriSource {
public:
    // GTK must be initialised before this. The signals keep `this`, so the object has to stay at
    // its address, which is why copying is deleted.
    explicit UriSource(std::vector<std::string> uris) : m_uris(std::move(uris)) {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Without a title bar the event box fills the window from its corner, so pointer positions
        // within 120 x 120 at the origin land on it.
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
        gtk_window_move(GTK_WINDOW(m_window), 0, 0);
        // An event box has a window of its own to receive button and crossing events.
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(m_window), box);
        // The cast only satisfies the field's type. GTK copies the entry, so a local is enough.
        const GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-begin", G_CALLBACK(OnBegin), this);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), this);
        g_signal_connect(box, "drag-end", G_CALLBACK(OnEnd), this);
        g_signal_connect(box, "enter-notify-event", G_CALLBACK(OnEnter), this);
        gtk_widget_show_all(m_window);
    }
    // Destroys the box as well, which disconnects the handlers that hold `this`.
    ~UriSource() { gtk_widget_destroy(m_window); }
    UriSource(const UriSource&) = delete;
    UriSource& operator=(const UriSource&) = delete;

    // Being mapped is not enough, since the size may not be allocated yet; 120 is the width asked
    // for above.
    bool IsLaidOut() const {
        return gtk_widget_get_mapped(m_window) && gtk_widget_get_allocated_width(m_window) == 120;
    }
    // The destination under the pointer said it takes the drag.
    bool Accepted() const {
        // False before a drag begins and after it ends, when there is no context to ask; action 0
        // means the destination refuses.
        return m_context != nullptr && gdk_drag_context_get_selected_action(m_context) != 0;
    }
    bool pointerInside = false;
    bool began = false;
    bool ended = false;

private:
    static void OnBegin(GtkWidget*, GdkDragContext* context, gpointer self) {
        auto* source = static_cast<UriSource*>(self);
        source->began = true;
        source->m_context = context;
    }
    static gboolean OnEnter(GtkWidget*, GdkEventCrossing*, gpointer self) {
        static_cast<UriSource*>(self)->pointerInside = true;
        return FALSE;
    }
    static void OnEnd(GtkWidget*, GdkDragContext*, gpointer self) {
        auto* source = static_cast<UriSource*>(self);
        source->ended = true;
        // The context is not owned here, so the pointer must go before Accepted could read it
        // after the drag.
        source->m_context = nullptr;
    }
    static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
        auto* source = static_cast<UriSource*>(self);
        std::vector<gchar*> list;
        // The list borrows the strings' buffers and needs the closing null; GTK makes its own copy
        // of the data.
        for (std::string& uri : source->m_uris) list.push_back(uri.data());
        list.push_back(nullptr);
        gtk_selection_data_set_uris(data, list.data());
    }

    GtkWidget* m_window = nullptr;
    GdkDragContext* m_context = nullptr;  // GTK's, while the drag runs
    std::vector<std::string> m_uris;
};

// Needs an absolute path. If the conversion fails GLib returns null, which becomes an empty text
// here; g_free accepts null.
inline std::string FileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

}  // namespace uikit_testing
