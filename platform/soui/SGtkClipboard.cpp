#include "SGtkClipboard.h"

#include <gtk/gtk.h>

#include "Utf.h"

namespace SOUI {

bool SGtkClipboard::SetText(const SStringW& text) {
    if (gdk_display_get_default() == nullptr) return false;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) return false;
    const std::string utf8 = win32::EncodeUtf8(text.str());
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
    return true;
}

}  // namespace SOUI
