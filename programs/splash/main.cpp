// The splash program. Started by the program's first instance as
//   DeDavarUzirizo --pipename <socket> --pid <program's pid> --resoure_dir <folder>
// it shows a small centred window, connects to the socket, greets with exactly "hello", then
// shows the "state:<text>" and "progress:<percent>" lines it reads. It ends on "exit:", when
// the socket closes, or when the program is gone. Without a display it ends at once (code 1).
// The resource folder is accepted for the program's sake; the look is built in.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SGdkBackend.h"

namespace {

constexpr char kTitle[] = "PelloraRODiver";
constexpr int kWidth = 460;
constexpr int kHeight = 260;
// CheckParent runs at this interval, so a program that has gone is noticed within about a quarter
// of a second even when the socket gives no sign of it.
constexpr guint kParentCheckMs = 250;

// The class names in these selectors are the ones BuildWindow and Label attach to the widgets, so
// a rename has to be made in both places or the rule silently stops matching.
constexpr char kStyle[] = R"(
window.splash {
  background-image: linear-gradient(155deg, #3a7bfd 0%, #2456d6 55%, #1b3fa6 100%);
}
.splash .title { color: #ffffff; font-size: 26px; font-weight: 700; }
.splash .status, .splash .percent { color: rgba(255, 255, 255, 0.92); font-size: 13px; }
.splash spinner { color: #ffffff; }
.splash progressbar trough {
  min-height: 6px; border: none; border-radius: 3px; background-color: rgba(255, 255, 255, 0.22);
}
.splash progressbar progress {
  min-height: 6px; border: none; border-radius: 3px; background-color: #ffffff;
}
)";

struct Options {
    std::string pipeName;
    long parentPid = 0;
    std::string resourceDir;
};

// The single instance lives on main's stack and its address is handed to OnSocket and CheckParent,
// so it has to outlive gtk_main. The widget pointers own nothing: the labels and the bar belong to
// the window and end with it.
struct Splash {
    GtkWidget* window = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* percent = nullptr;
    GtkWidget* progress = nullptr;
    int socket = -1;
    long parentPid = 0;
    std::string pending;  // bytes of a line not yet complete
};

// Reads the arguments strictly in pairs. A switch without a value or an unknown switch fails the
// whole parse, and a repeated switch keeps its last value. The socket and the pid are required,
// the folder is not.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--pipename") {
            options->pipeName = value;
        } else if (name == "--pid") {
            char* end = nullptr;
            options->parentPid = std::strtol(value, &end, 10);
            // Both checks are needed: "12x" leaves end at the 'x', while an empty value leaves end
            // on the terminator and would otherwise pass as a complete number.
            if (*value == '\0' || *end != '\0' || options->parentPid <= 0) return false;
        } else if (name == "--resoure_dir") {
            options->resourceDir = value;
        } else {
            return false;
        }
    }
    return !options->pipeName.empty() && options->parentPid > 0;
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. EPERM still means
// alive: the process exists but belongs to another user.
bool ProcessAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminator must both fit into the fixed array. With the 108 bytes Linux
    // gives sun_path, 107 characters is the longest path accepted, and the copy below includes the
    // terminator.
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A rounded square with two stacked pages and a down arrow: the product's mark.
gboolean DrawMark(GtkWidget* widget, cairo_t* cr, gpointer) {
    const double size = gtk_widget_get_allocated_height(widget);
    // Builds a closed path from four quarter circles; cairo_arc draws the straight edges itself by
    // joining each arc to the end of the one before. The new sub-path keeps the first arc from
    // being joined to an earlier point.
    const auto roundedRect = [cr](double x, double y, double w, double h, double r) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    roundedRect(0, 0, size, size, size * 0.24);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    // The mark is laid out on a grid of 16 units, so it scales with the widget's height. At 56
    // pixels a unit is 3.5, which puts the rear page at 19.25, 8.75 with a size of 24.5 by 31.5.
    const double u = size / 16.0;
    roundedRect(5.5 * u, 2.5 * u, 7 * u, 9 * u, u);
    cairo_set_source_rgba(cr, 0.14, 0.34, 0.84, 0.35);
    cairo_fill(cr);
    // The front page is painted after the translucent rear one and sits two units further left and
    // down, so it covers the overlap and leaves the rear page's top and right edges showing.
    roundedRect(3.5 * u, 4.5 * u, 7 * u, 9 * u, u);
    cairo_set_source_rgb(cr, 0.14, 0.34, 0.84);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.1 * u);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 7 * u, 6.5 * u);
    cairo_line_to(cr, 7 * u, 11 * u);
    cairo_move_to(cr, 5.2 * u, 9.3 * u);
    cairo_line_to(cr, 7 * u, 11.1 * u);
    cairo_line_to(cr, 8.8 * u, 9.3 * u);
    cairo_stroke(cr);
    return TRUE;
}

// Text that is not wholly a number leaves the bar and the label as they were. Numbers outside the
// range are clamped: "150" shows 100% with a full bar, "-5" shows 0%, and "42" gives the fraction
// 0.42.
void SetProgress(Splash* splash, const std::string& value) {
    char* end = nullptr;
    long percent = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') return;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(splash->progress), percent / 100.0);
    gtk_label_set_text(GTK_LABEL(splash->percent), (std::to_string(percent) + "%").c_str());
}

// False when the line asks the splash to end.
bool HandleLine(Splash* splash, const std::string& line) {
    // Only the exact text ends the splash; "exit:now" matches no branch and is ignored like any
    // other unknown line.
    if (line == "exit:") return false;
    if (line.rfind("state:", 0) == 0) {
        // GTK labels need valid UTF-8, and these bytes come from another process. The call returns
        // a new string with invalid bytes replaced, which has to be freed here. The 6 skips
        // "state:".
        gchar* text = g_utf8_make_valid(line.c_str() + 6, -1);
        gtk_label_set_text(GTK_LABEL(splash->status), text);
        g_free(text);
    } else if (line.rfind("progress:", 0) == 0) {
        SetProgress(splash, line.substr(9));
    }
    return true;
}

// Called by the main loop when the socket has data or has been closed. It reads once per call, so
// it does not block waiting for more; whatever is left makes the main loop call it again.
gboolean OnSocket(gint fd, GIOCondition, gpointer data) {
    auto* splash = static_cast<Splash*>(data);
    char buffer[4096];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof(buffer));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {  // the program closed its end
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    splash->pending.append(buffer, static_cast<size_t>(got));
    size_t start = 0;
    // Handles each complete line without its line break and keeps the rest for the next read. With
    // "state:a\nprog" pending, "state:a" is handled, start becomes 8 and the erase below leaves
    // "prog".
    for (size_t end; (end = splash->pending.find('\n', start)) != std::string::npos; start = end + 1) {
        if (!HandleLine(splash, splash->pending.substr(start, end - start))) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
    }
    splash->pending.erase(0, start);
    return G_SOURCE_CONTINUE;
}

gboolean CheckParent(gpointer data) {
    const auto* splash = static_cast<const Splash*>(data);
    if (ProcessAlive(splash->parentPid)) return G_SOURCE_CONTINUE;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

GtkWidget* Label(const char* text, const char* styleClass, float xalign) {
    GtkWidget* label = gtk_label_new(text);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    return label;
}

// Needs a successful gtk_init_check first, because the style is attached to the default screen. It
// fills in the widget pointers that HandleLine and SetProgress use, so it must run before OnSocket
// is registered.
void BuildWindow(Splash* splash) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so this one can go.
    g_object_unref(css);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    splash->window = window;
    gtk_window_set_title(GTK_WINDOW(window), kTitle);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "splash");
    // gtk_true stops the default handler from destroying the window, which would leave the stored
    // label and bar pointers dangling while lines still arrive.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);  // it ends on its own terms

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(body), 32);
    gtk_container_add(GTK_CONTAINER(window), body);

    GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    GtkWidget* mark = gtk_drawing_area_new();
    gtk_widget_set_size_request(mark, 56, 56);
    gtk_widget_set_valign(mark, GTK_ALIGN_CENTER);
    g_signal_connect(mark, "draw", G_CALLBACK(DrawMark), nullptr);
    gtk_box_pack_start(GTK_BOX(head), mark, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(head), Label(kTitle, "title", 0), FALSE, FALSE, 0);
    // The head is the one child that expands, so it takes the spare height and pushes the status
    // row and the bar to the bottom.
    gtk_box_pack_start(GTK_BOX(body), head, TRUE, TRUE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_box_pack_start(GTK_BOX(row), spinner, FALSE, FALSE, 0);
    splash->status = Label("", "status", 0);
    // A long state text is cut with an ellipsis instead of widening the window.
    gtk_label_set_ellipsize(GTK_LABEL(splash->status), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(row), splash->status, TRUE, TRUE, 0);
    splash->percent = Label("0%", "percent", 1);
    gtk_box_pack_end(GTK_BOX(row), splash->percent, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(body), row, FALSE, FALSE, 0);

    splash->progress = gtk_progress_bar_new();
    gtk_widget_set_margin_top(splash->progress, 10);
    gtk_box_pack_start(GTK_BOX(body), splash->progress, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
}

bool SendAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error result; without it SIGPIPE would end the process.
        const ssize_t put = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s --pipename <socket> --pid <pid> [--resoure_dir <folder>]\n", argv[0]);
        return 2;
    }
    // Dies with the process that started it, and ends at once when the program is gone already
    // (it may have died before the line above took effect).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!ProcessAlive(options.parentPid)) return 3;
    // GDK settles on its backend during initialisation, so the choice has to come before
    // gtk_init_check.
    SOUI::ChooseGdkBackend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }

    Splash splash;
    splash.parentPid = options.parentPid;
    // Connecting before the window is built means a failed connection never flashes a window.
    splash.socket = Connect(options.pipeName);
    if (splash.socket < 0) {
        std::fprintf(stderr, "%s: cannot connect to %s: %s\n", argv[0], options.pipeName.c_str(), std::strerror(errno));
        return 2;
    }
    BuildWindow(&splash);
    while (gtk_events_pending()) gtk_main_iteration();
    // The greeting is exactly these five bytes, in one write: the program compares them whole.
    if (!SendAll(splash.socket, "hello", 5)) return 2;

    // Registered after the greeting; lines that arrive earlier wait in the socket's buffer. HUP
    // and ERR are watched too, so a closed socket wakes OnSocket even without data.
    g_unix_fd_add(splash.socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocket, &splash);
    g_timeout_add(kParentCheckMs, CheckParent, &splash);
    // Returns once OnSocket or CheckParent calls gtk_main_quit; no callback runs after that, so
    // the window and the socket can be released.
    gtk_main();
    gtk_widget_destroy(splash.window);
    ::close(splash.socket);
    return 0;
}
