/*
 * Copies text to and from the desktop clipboard, converting between the program's wide strings and
 * GTK's UTF-8; both directions return false when no display is open.
 */
#include "SGtkClipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "Utf.h"

namespace SOUI {

namespace {

GtkClipboard* DisplayClipboard() {
    if (gdk_display_get_default() == nullptr) return nullptr;
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

}  // namespace

bool SGtkClipboard::SetText(const SStringW& text) {
    GtkClipboard* clipboard = DisplayClipboard();
    if (clipboard == nullptr) return false;
    const std::string utf8 = win32::EncodeUtf8(text.str());
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
    return true;
}

bool SGtkClipboard::GetText(SStringW* text) {
    GtkClipboard* clipboard = DisplayClipboard();
    if (clipboard == nullptr) return false;
    // GTK returns a newly allocated string, or null when the clipboard yields no text; the holder
    // frees it on either return.
    const std::unique_ptr<gchar, decltype(&g_free)> utf8(gtk_clipboard_wait_for_text(clipboard), &g_free);
    if (utf8 == nullptr) return false;
    *text = SStringW(win32::DecodeUtf8(utf8.get()));
    return true;
}

}  // namespace SOUI
