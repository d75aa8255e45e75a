#include "SNativeChildLayer.h"

namespace SOUI {

namespace {

// Data keys on the host's GtkWindow: its HWND, and its fixed layer.
constexpr char kHwndKey[] = "pellora-hwnd";
constexpr char kLayerKey[] = "pellora-native-children";

}  // namespace

void AttachNativeChildLayer(GtkWindow* window, GtkWidget* area, HWND hwnd) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), area);
    GtkWidget* layer = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
    // Input where the layer has no child goes on to the drawing area; its children still get
    // their own.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
    gtk_container_add(GTK_CONTAINER(window), overlay);
    g_object_set_data(G_OBJECT(window), kHwndKey, hwnd);
    g_object_set_data(G_OBJECT(window), kLayerKey, layer);
}

GtkWindow* GetHostGtkWindow(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* it = windows; it != nullptr && found == nullptr; it = it->next) {
        if (g_object_get_data(G_OBJECT(it->data), kHwndKey) == hwnd) found = GTK_WINDOW(it->data);
    }
    g_list_free(windows);
    return found;
}

GtkContainer* GetNativeChildContainer(HWND hwnd) {
    GtkWindow* window = GetHostGtkWindow(hwnd);
    if (window == nullptr) return nullptr;
    auto* layer = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kLayerKey));
    return layer != nullptr ? GTK_CONTAINER(layer) : nullptr;
}

}  // namespace SOUI
