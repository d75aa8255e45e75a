#pragma once
// A presenter on a display: each host is an undecorated GtkWindow holding a GtkDrawingArea.
// "draw" only copies the host's back buffer; the GTK handlers only turn input and window
// changes into the Windows messages the host reads, posted to its queue. UI thread only.

#include <gtk/gtk.h>

#include "SApplication.h"
#include "SGtkInput.h"

namespace SOUI {

class SGtkPresenter : public IHostPresenter {
public:
    // True when PELLORA_HEADLESS is unset and GTK opened a display; decided on the first call.
    static bool CanPresent();
    // Makes GTK presenters when CanPresent(), else off-screen ones.
    static SApplication::PresenterFactory MakeFactory();

    // `host` (borrowed, outlives the presenter; may be null: nothing is drawn) renders the back
    // buffer "draw" copies; its tool windows become popup windows.
    explicit SGtkPresenter(SHostWnd* host = nullptr) : m_host(host) {}
    ~SGtkPresenter() override;
    SGtkPresenter(const SGtkPresenter&) = delete;
    SGtkPresenter& operator=(const SGtkPresenter&) = delete;

    void OnHostCreated(HWND hwnd, const CRect& rcWnd) override;
    void OnHostShown(BOOL bShow) override;
    void OnHostMoved(const CRect& rcWnd) override;
    void OnInvalidate(const CRect& rcClient) override;
    void OnHostDestroyed() override;

    GtkWindow* GetGtkWindow() const { return m_window != nullptr ? GTK_WINDOW(m_window) : nullptr; }
    // True while the server shows the window (between its map and unmap notifications).
    bool IsMapped() const { return m_bMapped; }

private:
    void Post(UINT msg, WPARAM wParam, LPARAM lParam) const;

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void OnCommit(GtkIMContext* im, const gchar* text, gpointer self);
    static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean OnMapChanged(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);

    HWND m_hwnd = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    GtkIMContext* m_im = nullptr;
    SHostWnd* m_host;
    // The geometry GTK last reported or was asked for: moves the host already knows are not
    // sent back to GTK.
    CRect m_rcKnown;
    bool m_bMapped = false;
    WheelAccumulator m_wheel;
};

}  // namespace SOUI
