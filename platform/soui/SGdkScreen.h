#pragma once
// The screen as GDK shows it: monitors with their work areas, and the DPI of the "gtk-xft-dpi"
// setting (Xft.dpi; 96 when unset). When the monitors change, WM_DISPLAYCHANGE is posted to
// every living host; when the DPI changes, every living host gets WM_DPICHANGED.
// Made, refreshed and replaced on the UI thread; GetMonitors may be called from any thread.

#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Screen.h"

namespace SOUI {

class SGdkScreen : public win32::IScreen {
public:
    // The screen of GDK's default display; null without one.
    static std::shared_ptr<SGdkScreen> Create();

    explicit SGdkScreen(GdkDisplay* display);
    ~SGdkScreen() override;
    SGdkScreen(const SGdkScreen&) = delete;
    SGdkScreen& operator=(const SGdkScreen&) = delete;

    std::vector<win32::MonitorDesc> GetMonitors() const override;

    // Reads GDK again and tells the hosts what changed. GDK's change signals call it.
    void Refresh();

private:
    // A signal handler of ours on a GObject we hold a reference to; disconnected with it.
    class Connection {
    public:
        Connection(gpointer object, const char* signal, GCallback callback, gpointer data);
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

    private:
        gpointer m_object;
        gulong m_id;
    };

    std::vector<win32::MonitorDesc> ReadMonitors(UINT dpi) const;
    void PostDisplayChange(const std::vector<win32::MonitorDesc>& monitors) const;
    void SendDpiChange();

    static void OnChanged(gpointer object, gpointer self);
    static void OnDpiSetting(GObject* settings, GParamSpec* spec, gpointer self);
    static gboolean OnDpiIdle(gpointer self);

    GdkDisplay* m_display;  // GDK's default display: open until the process ends
    GtkSettings* m_settings;
    std::vector<std::unique_ptr<Connection>> m_connections;

    mutable std::mutex m_mutex;  // guards m_monitors: other threads read it
    std::vector<win32::MonitorDesc> m_monitors;
    UINT m_dpi = win32::kDefaultDpi;
    UINT m_dpiTold = win32::kDefaultDpi;  // the DPI the hosts last heard of
    guint m_dpiIdle = 0;
};

}  // namespace SOUI
