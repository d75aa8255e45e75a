#include "StartupMessage.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "EndSignals.h"
#include "SGdkBackend.h"
#include "Utf.h"

namespace {

bool HasDisplay() {
    if (std::getenv("PELLORA_HEADLESS") != nullptr) return false;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return false;
    SOUI::ChooseGdkBackend();
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

}  // namespace

void ShowStartupMessage(const std::wstring& text, const std::wstring& caption) {
    const std::string textUtf8 = win32::EncodeUtf8(text);
    const std::string captionUtf8 = win32::EncodeUtf8(caption);
    std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
    std::fflush(stderr);
    if (!HasDisplay()) return;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                            textUtf8.c_str());
    gtk_window_set_title(GTK_WINDOW(box), captionUtf8.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    // An end signal answers the box as its OK does: the caller goes on to its end, with its code.
    const ScopedEndSignalAction endsBox([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK); });
    if (!EndSignalReceived()) gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void ExitWithStartupMessage(const std::wstring& text, const std::wstring& caption, int exitCode) {
    ShowStartupMessage(text, caption);
    // Callers may be inside a window's creation (the main window loads the advertising library
    // while it is made): the destructors of static objects would tear down windows half built.
    // quick_exit runs only the clean-ups registered for it; it does not flush stdio itself.
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}
