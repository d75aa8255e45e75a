#include "SGdkScreen.h"

#include <utility>

#include "SApplication.h"
#include "SHostWnd.h"

namespace SOUI {

namespace {

// "gtk-xft-dpi" is 1024 times the dots per inch; -1 when nothing set it.
constexpr gint kXftDpiUnit = 1024;
// WM_DISPLAYCHANGE's wParam, the bits per pixel: GDK's windows are 32-bit.
constexpr WPARAM kBitsPerPixel = 32;

UINT ReadDpi(GtkSettings* settings) {
    gint xftDpi = -1;
    if (settings != nullptr) g_object_get(settings, "gtk-xft-dpi", &xftDpi, nullptr);
    const gint dpi = (xftDpi + kXftDpiUnit / 2) / kXftDpiUnit;
    return dpi > 0 ? static_cast<UINT>(dpi) : win32::kDefaultDpi;
}

RECT ToRect(const GdkRectangle& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameLayout(const std::vector<win32::MonitorDesc>& a, const std::vector<win32::MonitorDesc>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameRect(a[i].rect, b[i].rect) || !SameRect(a[i].work, b[i].work) || a[i].primary != b[i].primary)
            return false;
    }
    return true;
}

std::vector<HWND> LiveHosts() {
    std::vector<HWND> hosts;
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return hosts;
    for (const SHostWnd* host : app->GetHosts()) {
        if (host->GetHwnd() != nullptr) hosts.push_back(host->GetHwnd());
    }
    return hosts;
}

}  // namespace

SGdkScreen::Connection::Connection(gpointer object, const char* signal, GCallback callback, gpointer data)
    : m_object(g_object_ref(object)), m_id(g_signal_connect(object, signal, callback, data)) {}

SGdkScreen::Connection::~Connection() {
    g_signal_handler_disconnect(m_object, m_id);
    g_object_unref(m_object);
}

std::shared_ptr<SGdkScreen> SGdkScreen::Create() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    return std::make_shared<SGdkScreen>(display);
}

SGdkScreen::SGdkScreen(GdkDisplay* display)
    : m_display(display), m_settings(gtk_settings_get_for_screen(gdk_display_get_default_screen(display))) {
    m_dpi = ReadDpi(m_settings);
    m_dpiTold = m_dpi;
    m_monitors = ReadMonitors(m_dpi);
    // GDK says nothing when only a panel changes a work area; it is read again with the monitors.
    GdkScreen* screen = gdk_display_get_default_screen(display);
    m_connections.push_back(std::make_unique<Connection>(screen, "monitors-changed", G_CALLBACK(OnChanged), this));
    m_connections.push_back(std::make_unique<Connection>(screen, "size-changed", G_CALLBACK(OnChanged), this));
    if (m_settings != nullptr) {
        m_connections.push_back(
            std::make_unique<Connection>(m_settings, "notify::gtk-xft-dpi", G_CALLBACK(OnDpiSetting), this));
    }
}

SGdkScreen::~SGdkScreen() {
    if (m_dpiIdle != 0) g_source_remove(m_dpiIdle);
}

std::vector<win32::MonitorDesc> SGdkScreen::GetMonitors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monitors;
}

std::vector<win32::MonitorDesc> SGdkScreen::ReadMonitors(UINT dpi) const {
    std::vector<win32::MonitorDesc> monitors;
    const int count = gdk_display_get_n_monitors(m_display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(m_display, i);
        if (monitor == nullptr) continue;
        GdkRectangle geometry{};
        GdkRectangle workarea{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workarea);
        // Xft.dpi is one setting for the whole display.
        monitors.push_back(
            win32::MonitorDesc{ToRect(geometry), ToRect(workarea), dpi, gdk_monitor_is_primary(monitor) != FALSE});
    }
    return monitors;
}

void SGdkScreen::Refresh() {
    const UINT dpi = ReadDpi(m_settings);
    std::vector<win32::MonitorDesc> monitors = ReadMonitors(dpi);
    std::vector<win32::MonitorDesc> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_monitors, monitors);
    }
    if (!SameLayout(previous, monitors)) PostDisplayChange(monitors);
    m_dpi = dpi;
    if (m_dpi == m_dpiTold || m_dpiIdle != 0) return;
    // WM_DPICHANGED carries a pointer to the suggested rectangle, which a posted message could
    // outlive. So it is sent, from an idle callback: the hosts handle it between two messages
    // of their loop, never inside GTK's signal emission nor in the middle of another handler.
    m_dpiIdle = g_idle_add(&SGdkScreen::OnDpiIdle, this);
}

void SGdkScreen::PostDisplayChange(const std::vector<win32::MonitorDesc>& monitors) const {
    RECT primary = monitors.empty() ? RECT{} : monitors.front().rect;
    for (const win32::MonitorDesc& m : monitors) {
        if (m.primary) primary = m.rect;
    }
    const LPARAM size = MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top);
    for (const HWND host : LiveHosts()) PostMessageW(host, WM_DISPLAYCHANGE, kBitsPerPixel, size);
}

void SGdkScreen::SendDpiChange() {
    if (m_dpi == m_dpiTold) return;  // changed back before the hosts heard of it
    const UINT before = m_dpiTold;
    const UINT dpi = m_dpi;
    m_dpiTold = dpi;
    for (const HWND host : LiveHosts()) {
        RECT window{};
        if (!::GetWindowRect(host, &window)) continue;  // died during an earlier host's handler
        // Where the window goes at the new DPI: same corner, size scaled with the DPI.
        const LONG width = static_cast<LONG>((window.right - window.left) * static_cast<int64_t>(dpi) / before);
        const LONG height = static_cast<LONG>((window.bottom - window.top) * static_cast<int64_t>(dpi) / before);
        RECT suggested{window.left, window.top, window.left + width, window.top + height};
        SendMessageW(host, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
}

void SGdkScreen::OnChanged(gpointer /*object*/, gpointer self) { static_cast<SGdkScreen*>(self)->Refresh(); }

void SGdkScreen::OnDpiSetting(GObject* /*settings*/, GParamSpec* /*spec*/, gpointer self) {
    static_cast<SGdkScreen*>(self)->Refresh();
}

gboolean SGdkScreen::OnDpiIdle(gpointer self) {
    auto* screen = static_cast<SGdkScreen*>(self);
    screen->m_dpiIdle = 0;
    screen->SendDpiChange();
    return G_SOURCE_REMOVE;
}

}  // namespace SOUI
