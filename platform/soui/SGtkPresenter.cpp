#include "SGtkPresenter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Cursor.h"
#include "SGdkBackend.h"
#include "SGtkDropBridge.h"
#include "SHostMsgIds.h"
#include "SHostWnd.h"
#include "SNativeChildLayer.h"
#include "SOffscreenPresenter.h"
#include "SResProviderPE.h"
#include "SX11PlaceWatch.h"
#include "Utf.h"

namespace SOUI {

namespace {

constexpr int kWheelDelta = 120;
// Pushed rectangles remembered until their configure comes back; one the window system changed
// never comes back, so only the newest few are kept.
constexpr size_t kMaxPushed = 8;
// A popup's hold refused by the server (another client's grab, a window not yet viewable) is
// tried again this often, this many times, while the popup is mapped.
constexpr guint kHoldRetryMs = 20;
constexpr int kHoldTries = 50;

// The presenter whose popup holds the seat (UI thread only). It mirrors the X server's one grab
// per seat: while another window's popup holds it, letting go of a capture must not let go of
// the hold that replaced the capture's grab.
const SGtkPresenter* g_holder = nullptr;

// The presenter whose window has the keyboard focus, null when none of the program's has it
// (UI thread only).
const SGtkPresenter* g_focused = nullptr;

// The presenter of a GTK window, so an owned window can find its owner's picture.
constexpr const char* kPresenterKey = "pellora-presenter";

LPARAM PointParam(double x, double y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct IconListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// Gives `window` the program's icon in every size it is embedded in
// (resources/icon_logo/<size>.png), read through the application as "ICON_LOGO:<size>";
// nothing without an application or pictures.
void SetProgramIcon(GtkWindow* window) {
    static constexpr std::wstring_view kFolder = L"icon_logo/";
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return;
    std::unique_ptr<GList, IconListFree> icons;
    for (const SStringW& path : SResProviderPE::ListEmbedded()) {
        const std::wstring_view rel(path.c_str(), path.GetLength());
        if (rel.size() <= kFolder.size() || rel.substr(0, kFolder.size()) != kFolder) continue;
        std::wstring name(rel.substr(kFolder.size()));
        name = name.substr(0, name.rfind(L'.'));
        const SBitmapPtr picture = app->LoadIcon(SStringW(L"ICON_LOGO:") + SStringW(name.c_str()));
        if (picture == nullptr) continue;
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(picture.get(), 0, 0,
                                                        cairo_image_surface_get_width(picture.get()),
                                                        cairo_image_surface_get_height(picture.get()));
        if (pixbuf != nullptr) icons.reset(g_list_append(icons.release(), pixbuf));
    }
    if (icons != nullptr) gtk_window_set_icon_list(window, icons.get());
}

}  // namespace

bool SGtkPresenter::CanPresent() {
    static const bool can = [] {
        const char* headless = std::getenv("PELLORA_HEADLESS");
        if (headless != nullptr) return false;
        ChooseGdkBackend();
        if (gtk_init_check(nullptr, nullptr) == FALSE) return false;
        return true;
    }();
    return can;
}

SApplication::PresenterFactory SGtkPresenter::MakeFactory() {
    return [](SHostWnd* host) -> std::unique_ptr<IHostPresenter> {
        if (CanPresent()) return std::make_unique<SGtkPresenter>(host);
        return std::make_unique<SOffscreenPresenter>();
    };
}

SGtkPresenter::SGtkPresenter(SHostWnd* host) : m_host(host) {}

SGtkPresenter::~SGtkPresenter() { OnHostDestroyed(); }

void SGtkPresenter::OnHostCreated(HWND hwnd, const CRect& rcWnd) {
    if (m_window != nullptr) return;
    m_hwnd = hwnd;
    m_rcKnown = rcWnd;
    // Tool windows (tooltips, drop-downs) are popups: no taskbar entry, no window manager frame.
    const bool tool = m_host != nullptr && m_host->IsToolWindow();
    m_window = gtk_window_new(tool ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(m_window), kPresenterKey, this);
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    // An owned window (a dialog, its owner's mask) is transient for its owner: the window
    // manager keeps it above the owner and raises them together.
    if (!tool && m_host != nullptr) {
        if (GtkWindow* owner = GetHostGtkWindow(m_host->GetOwnerHwnd())) {
            gtk_window_set_transient_for(GTK_WINDOW(m_window), owner);
        }
    }
    // Set before the window is realized, so it is on the X window from the start.
    if (!tool) SetProgramIcon(GTK_WINDOW(m_window));
    // A window that is never activated (a modal dialog's mask) asks the window manager for no
    // focus, on its map or later: the keys stay with the dialog on it.
    if (!tool && (::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0) {
        gtk_window_set_accept_focus(GTK_WINDOW(m_window), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(m_window), FALSE);
    }
    if (m_host != nullptr && m_host->IsTranslucent()) {
        // Per-pixel alpha needs an RGBA visual, set before the window is realized; without a
        // compositing screen there is none, and the constant alpha becomes the window opacity.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window))) {
            gtk_widget_set_visual(m_window, rgba);
            m_bRgba = true;
        }
        gtk_widget_set_app_paintable(m_window, TRUE);
    }
    gtk_window_set_default_size(GTK_WINDOW(m_window), std::max(1, rcWnd.Width()), std::max(1, rcWnd.Height()));
    // On the window before it is mapped: a window manager decides its placement then.
    ApplySizeHints(rcWnd.Size());
    gtk_window_move(GTK_WINDOW(m_window), rcWnd.left, rcWnd.top);
    // Property changes: gdk_x11_get_server_time waits for one on the window.
    gtk_widget_add_events(m_window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                        GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK);

    m_area = gtk_drawing_area_new();
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    AttachNativeChildLayer(GTK_WINDOW(m_window), m_area, hwnd);
    m_drop = std::make_unique<SGtkDropBridge>(m_window, hwnd);

    g_signal_connect(m_area, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_area, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_area, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(m_area, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_window, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(OnMapChanged), this);
    g_signal_connect(m_window, "unmap-event", G_CALLBACK(OnMapChanged), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(m_area, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);

    m_im = gtk_im_multicontext_new();
    g_signal_connect(m_im, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(m_im, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
    gtk_widget_realize(m_window);
    gtk_im_context_set_client_window(m_im, gtk_widget_get_window(m_window));
    m_placeWatch = std::make_unique<SX11PlaceWatch>(m_window, [this] { OnPlaceMayHaveChanged(); });
}

void SGtkPresenter::OnHostShown(BOOL bShow) {
    if (m_window == nullptr) return;
    if (bShow) {
        m_holdTries = 0;
        gtk_widget_show_all(m_window);
    } else {
        // Let go before the unmap would break it: a hidden popup holds nothing.
        DropHold();
        gtk_widget_hide(m_window);
    }
}

void SGtkPresenter::OnHostTitle(const SStringW& title) {
    if (m_window == nullptr) return;
    const std::string utf8 = win32::EncodeUtf8(std::wstring_view(title.c_str(), title.GetLength()));
    gtk_window_set_title(GTK_WINDOW(m_window), utf8.c_str());
}

void SGtkPresenter::OnHostPresent() {
    if (m_window == nullptr) return;
    // While one of the program's windows has the focus, handing it to another of them (a dialog
    // opening, or taking it back from the window it waits over) steals nothing: the window
    // manager gets the server's time, not the last input's, which it takes as too old once it
    // activated a window itself (a restore from the taskbar).
    const guint32 now = g_focused != nullptr ? SX11PlaceWatch::ServerTime(m_window) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(m_window), now);
}

void SGtkPresenter::OnHostMinSize(const CSize& minSize) {
    m_minSize = minSize;
    ApplySizeHints(m_rcKnown.Size());
}

bool SGtkPresenter::HasFixedSize() const {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(m_hwnd, GWL_STYLE));
    return (style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) == 0;
}

void SGtkPresenter::ApplySizeHints(const CSize& size) {
    if (m_window == nullptr) return;
    GdkGeometry geometry{};
    int hints = 0;
    if (HasFixedSize()) {
        // A window without a sizing frame keeps the size the host gives it, as on Windows: no
        // window manager maximises it (mutter does so with one that nearly fills the screen,
        // such as a mask over a large owner) or resizes it.
        geometry.min_width = geometry.max_width = std::max(1, size.cx);
        geometry.min_height = geometry.max_height = std::max(1, size.cy);
        hints = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else {
        geometry.min_width = std::max(0, m_minSize.cx);
        geometry.min_height = std::max(0, m_minSize.cy);
        if (geometry.min_width > 0 || geometry.min_height > 0) hints = GDK_HINT_MIN_SIZE;
    }
    if (hints == m_hintsSet && geometry.min_width == m_hintsSize.cx && geometry.min_height == m_hintsSize.cy) return;
    m_hintsSet = hints;
    m_hintsSize = CSize(geometry.min_width, geometry.min_height);
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void SGtkPresenter::OnHostMoved(const CRect& rcWnd) {
    if (m_window == nullptr || rcWnd == m_rcKnown) return;
    // The window system owns the geometry of a maximised or iconified window.
    if (m_stateKnown != SIZE_RESTORED) return;
    PushRect(rcWnd);
    // What lies under it from its owners, and so its shape, moved with it.
    if (PaintsOverOwner()) gtk_widget_queue_draw(m_area);
}

void SGtkPresenter::PushRect(const CRect& rcWnd) {
    m_pushed.push_back(Push{m_rcKnown, rcWnd});
    if (m_pushed.size() > kMaxPushed) m_pushed.erase(m_pushed.begin());
    m_rcKnown = rcWnd;
    // The hints first: a fixed size's old ones would hold the resize back.
    ApplySizeHints(rcWnd.Size());
    gtk_window_move(GTK_WINDOW(m_window), rcWnd.left, rcWnd.top);
    gtk_window_resize(GTK_WINDOW(m_window), std::max(1, rcWnd.Width()), std::max(1, rcWnd.Height()));
}

void SGtkPresenter::OnHostStateChanged(UINT sizeType) {
    // Equal: the host followed the window system, or nothing changed.
    const UINT previous = m_stateKnown;
    if (m_window == nullptr || sizeType == previous) return;
    m_stateKnown = sizeType;
    GtkWindow* window = GTK_WINDOW(m_window);
    if (sizeType == SIZE_MINIMIZED) {
        gtk_window_iconify(window);
        return;
    }
    if (previous == SIZE_MINIMIZED) gtk_window_deiconify(window);
    CRect rc;
    ::GetWindowRect(m_hwnd, &rc);
    if (sizeType == SIZE_MAXIMIZED) {
        // Sized first only without a window manager: nobody else makes it take the work area.
        // A manager sizes it itself; a request of ours for the whole screen would make mutter
        // take the undecorated window for a full-screen one (and keep it so when restored).
        if (!SX11PlaceWatch::ManagerMaximises(m_window)) PushRect(rc);
        gtk_window_maximize(window);
        return;
    }
    // Unmaximised first, so the window manager does not keep the maximised geometry.
    gtk_window_unmaximize(window);
    PushRect(rc);
}

void SGtkPresenter::OnHostCapture(BOOL bCapture) {
    if (m_area == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_area));
    if (!bCapture) {
        if (!m_bGrabbed) return;
        m_bGrabbed = false;
        // A popup's hold (this window's or, having replaced the capture's grab, another's)
        // outlives the capture.
        if (g_holder == nullptr) gdk_seat_ungrab(seat);
        return;
    }
    // The hold brings every pointer event to the area already.
    if (m_bHolding) {
        m_bGrabbed = true;
        return;
    }
    GdkWindow* area = gtk_widget_get_window(m_area);
    // A press a hidden window still handles (its dialog ended on the way) grabs nothing.
    if (area == nullptr || gdk_window_is_visible(area) == FALSE) return;
    // Not owner events: every pointer event comes to the area, in its coordinates, wherever the
    // pointer is, as a captured window's input does on Windows.
    m_bGrabbed = gdk_seat_grab(seat, area, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                               nullptr) == GDK_GRAB_SUCCESS;
}

void SGtkPresenter::OnHostHoldInput(BOOL bHold) {
    m_bHoldWanted = bHold != FALSE;
    m_holdTries = 0;
    if (m_bHoldWanted) {
        TryHold();
        return;
    }
    DropHold();
}

void SGtkPresenter::TryHold() {
    if (!m_bHoldWanted || m_bHolding || !m_bMapped || m_area == nullptr || m_holdRetry != 0) return;
    GdkWindow* area = gtk_widget_get_window(m_area);
    if (area == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_area));
    // Not owner events: a press on another of our windows comes to the popup too, outside its
    // client rectangle, and so cannot reach that window.
    if (gdk_seat_grab(seat, area, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr, nullptr, nullptr) ==
        GDK_GRAB_SUCCESS) {
        m_bHolding = true;
        g_holder = this;
        return;
    }
    if (++m_holdTries >= kHoldTries) return;
    m_holdRetry = g_timeout_add(kHoldRetryMs, OnHoldRetry, this);
}

gboolean SGtkPresenter::OnHoldRetry(gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    p->m_holdRetry = 0;
    p->TryHold();
    return G_SOURCE_REMOVE;
}

void SGtkPresenter::StopHoldRetry() {
    if (m_holdRetry == 0) return;
    g_source_remove(m_holdRetry);
    m_holdRetry = 0;
}

void SGtkPresenter::LoseHold() {
    m_bHolding = false;
    if (g_holder == this) g_holder = nullptr;
}

void SGtkPresenter::DropHold() {
    StopHoldRetry();
    if (!m_bHolding) return;
    LoseHold();
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(m_area)));
    // A capture that rode on the hold takes a grab of its own.
    if (m_bGrabbed) {
        m_bGrabbed = false;
        OnHostCapture(TRUE);
    }
}

void SGtkPresenter::OnHostAlpha(BYTE alpha) {
    m_alpha = alpha;
    if (m_window == nullptr) return;
    if (!m_bRgba) {
        gtk_widget_set_opacity(m_window, alpha / 255.0);
        return;
    }
    // The layered content is drawn again with the new alpha.
    gtk_widget_queue_draw(m_area);
}

void SGtkPresenter::OnHostCursor(HCURSOR cursor) {
    GdkWindow* area = m_area != nullptr ? gtk_widget_get_window(m_area) : nullptr;
    if (area == nullptr) return;
    const std::string_view name = win32::CursorCssName(cursor);
    // The arrow is the window's own cursor (none set); a theme without a shape gives null too.
    const std::unique_ptr<GdkCursor, GObjectUnref> shape(
        name == "default" ? nullptr : gdk_cursor_new_from_name(gdk_window_get_display(area), name.data()));
    gdk_window_set_cursor(area, shape.get());
}

void SGtkPresenter::OnHostMoveDrag(const CPoint& ptPress) {
    if (m_window == nullptr || !m_bMapped) return;
    int x = ptPress.x;
    int y = ptPress.y;
    if (x == 0 && y == 0) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(m_window)));
        gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    // The window manager (or GDK, without one) moves the window until the button is released,
    // from the press on: the window keeps its place under the pointer. A compositor moves
    // windows only this way.
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), 1, x, y, GDK_CURRENT_TIME);
}

bool SGtkPresenter::IsAnswerOnTheWay(const CRect& rc) {
    const auto answer = std::find_if(m_pushed.begin(), m_pushed.end(), [&](const Push& p) { return p.to == rc; });
    if (answer != m_pushed.end()) {
        const bool newest = answer + 1 == m_pushed.end();
        m_pushed.erase(m_pushed.begin(), answer + 1);
        return !newest;
    }
    // GTK moves at once and resizes later, and reports may still show the place before a push.
    const bool step = std::any_of(m_pushed.begin(), m_pushed.end(), [&](const Push& p) {
        return rc == p.from || rc == CRect(p.to.TopLeft(), p.from.Size()) || rc == CRect(p.from.TopLeft(), p.to.Size());
    });
    if (step) return true;
    // The window system's own decision: the pushes before it were answered by it.
    m_pushed.clear();
    return false;
}

bool SGtkPresenter::TakeNativeRect(CRect* rc) {
    if (!m_bRectPosted) return false;
    m_bRectPosted = false;
    *rc = m_rcKnown;
    return true;
}

void SGtkPresenter::OnHostIme(BOOL bOn, const CRect& rcCaret) {
    m_bImeWanted = bOn != FALSE;
    UpdateImFocus();
    if (!m_bImeWanted || m_im == nullptr) return;
    const GdkRectangle where{rcCaret.left, rcCaret.top, std::max(1, rcCaret.Width()), std::max(1, rcCaret.Height())};
    gtk_im_context_set_cursor_location(m_im, &where);
}

void SGtkPresenter::UpdateImFocus() {
    const bool focus = m_im != nullptr && m_bImeWanted && m_bFocused;
    if (focus == m_bImFocused) return;
    m_bImFocused = focus;
    if (focus) {
        gtk_im_context_focus_in(m_im);
        return;
    }
    // A composition left behind would come back into the next edit.
    gtk_im_context_reset(m_im);
    gtk_im_context_focus_out(m_im);
    if (m_bComposing) {
        m_bComposing = false;
        m_preedits.push_back(Preedit{SStringW(), 0});
        Post(UM_HOST_IMEPREEDIT, 0, 0);
    }
}

bool SGtkPresenter::TakePreedit(SStringW* text, int* cursor) {
    if (m_preedits.empty()) return false;
    *text = m_preedits.front().text;
    *cursor = m_preedits.front().cursor;
    m_preedits.pop_front();
    return true;
}

void SGtkPresenter::OnInvalidate(const CRect& rc) {
    if (m_area == nullptr || rc.IsRectEmpty()) return;
    gtk_widget_queue_draw_area(m_area, rc.left, rc.top, rc.Width(), rc.Height());
    // Owned windows that paint this picture under theirs (a mask, the dialog over it) show the
    // change too, or the page would look frozen while its question is open.
    CRect rcSelf;
    ::GetWindowRect(m_hwnd, &rcSelf);
    std::unique_ptr<GList, decltype(&g_list_free)> windows(gtk_window_list_toplevels(), &g_list_free);
    for (GList* it = windows.get(); it != nullptr; it = it->next) {
        auto* other = static_cast<SGtkPresenter*>(g_object_get_data(G_OBJECT(it->data), kPresenterKey));
        if (other == nullptr || other == this || other->m_area == nullptr || !other->ShowsPictureOf(this)) continue;
        CRect rcOther;
        ::GetWindowRect(other->m_hwnd, &rcOther);
        CRect shown = rc;
        shown.OffsetRect(rcSelf.left - rcOther.left, rcSelf.top - rcOther.top);
        gtk_widget_queue_draw_area(other->m_area, shown.left, shown.top, shown.Width(), shown.Height());
    }
}

bool SGtkPresenter::ShowsPictureOf(const SGtkPresenter* owner) const {
    if (!PaintsOverOwner()) return false;
    // PaintAsShown goes down the owners while each window on the way is layered.
    for (const SGtkPresenter* p = this; p != nullptr && p->m_host != nullptr && p->m_host->IsTranslucent();) {
        p = p->OwnerPresenter();
        if (p == owner) return true;
    }
    return false;
}

void SGtkPresenter::OnHostPaintNow() {
    if (m_area == nullptr || !m_bMapped) return;
    GdkWindow* window = gtk_widget_get_window(m_area);
    if (window == nullptr) return;
    // The frame clock would draw at its next tick, after requests sent meanwhile; the window's
    // pending area is drawn here instead, and the drawing leaves for the server at once.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gtk_widget_get_display(m_area));
}

void SGtkPresenter::OnHostDestroyed() {
    if (g_focused == this) g_focused = nullptr;
    m_bHoldWanted = false;
    DropHold();
    OnHostCapture(FALSE);
    m_preedits.clear();
    m_bImFocused = m_bComposing = false;
    if (m_im != nullptr) {
        gtk_im_context_set_client_window(m_im, nullptr);
        g_signal_handlers_disconnect_by_data(m_im, this);
        g_object_unref(m_im);
        m_im = nullptr;
    }
    m_drop.reset();
    m_placeWatch.reset();
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_area, this);
        gtk_widget_destroy(m_window);
        m_window = nullptr;
        m_area = nullptr;
    }
    m_shape.reset();
    m_hwnd = nullptr;
    m_bMapped = false;
    m_bRectPosted = false;
}

void SGtkPresenter::Post(UINT msg, WPARAM wParam, LPARAM lParam) const {
    if (m_hwnd != nullptr) PostMessageW(m_hwnd, msg, wParam, lParam);
}

gboolean SGtkPresenter::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    cairo_surface_t* buffer = p->m_host != nullptr ? p->m_host->RenderBackBuffer() : nullptr;
    if (buffer == nullptr) return TRUE;
    p->UpdateShape();
    if (p->PaintOverOwner(cr)) return TRUE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!p->m_bRgba || p->m_alpha == 0xFF) {
        cairo_set_source_surface(cr, buffer, 0, 0);
        cairo_paint(cr);
        return TRUE;
    }
    // A layered window's content with its constant alpha, over nothing.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, buffer, 0, 0);
    cairo_paint_with_alpha(cr, p->m_alpha / 255.0);
    return TRUE;
}

const SGtkPresenter* SGtkPresenter::OwnerPresenter() const {
    GtkWindow* owner = m_host != nullptr ? GetHostGtkWindow(m_host->GetOwnerHwnd()) : nullptr;
    return owner != nullptr ? static_cast<const SGtkPresenter*>(g_object_get_data(G_OBJECT(owner), kPresenterKey))
                            : nullptr;
}

bool SGtkPresenter::PaintAsShown(cairo_t* cr, const CPoint& origin) const {
    cairo_surface_t* picture = m_host != nullptr ? m_host->RenderBackBuffer() : nullptr;
    if (picture == nullptr) return false;
    const bool layered = m_host->IsTranslucent();
    if (layered) {
        if (const SGtkPresenter* owner = OwnerPresenter()) owner->PaintAsShown(cr, origin);
    }
    CRect rc;
    ::GetWindowRect(m_hwnd, &rc);
    cairo_set_source_surface(cr, picture, rc.left - origin.x, rc.top - origin.y);
    cairo_paint_with_alpha(cr, layered ? m_alpha / 255.0 : 1.0);
    return true;
}

void SGtkPresenter::AddShownArea(cairo_region_t* region, const CPoint& origin) const {
    cairo_surface_t* picture = m_host != nullptr ? m_host->RenderBackBuffer() : nullptr;
    if (picture == nullptr) return;
    CRect rc;
    ::GetWindowRect(m_hwnd, &rc);
    if (!m_host->IsTranslucent()) {
        const cairo_rectangle_int_t whole{rc.left - origin.x, rc.top - origin.y, rc.Width(), rc.Height()};
        cairo_region_union_rectangle(region, &whole);
        return;
    }
    if (const SGtkPresenter* owner = OwnerPresenter()) owner->AddShownArea(region, origin);
    const std::unique_ptr<cairo_region_t, RegionDestroy> own(gdk_cairo_region_create_from_surface(picture));
    cairo_region_translate(own.get(), rc.left - origin.x, rc.top - origin.y);
    cairo_region_union(region, own.get());
}

void SGtkPresenter::UpdateShape() {
    std::unique_ptr<cairo_region_t, RegionDestroy> shape;
    if (PaintsOverOwner()) {
        CRect rcSelf;
        ::GetWindowRect(m_hwnd, &rcSelf);
        shape.reset(cairo_region_create());
        AddShownArea(shape.get(), rcSelf.TopLeft());
        const cairo_rectangle_int_t client{0, 0, rcSelf.Width(), rcSelf.Height()};
        cairo_region_intersect_rectangle(shape.get(), &client);
    }
    const bool same = shape == nullptr || m_shape == nullptr ? shape == m_shape
                                                             : cairo_region_equal(shape.get(), m_shape.get()) != FALSE;
    if (same) return;
    // GTK keeps a copy for later realizes; GDK hands a mapped window's new shape to the server
    // when it next paints the window, so one more paint follows (with the same shape: no more).
    gtk_widget_shape_combine_region(m_window, shape.get());
    m_shape = std::move(shape);
    gtk_widget_queue_draw(m_area);
}

bool SGtkPresenter::PaintsOverOwner() const {
    if (m_host == nullptr || m_window == nullptr || !m_host->IsTranslucent()) return false;
    if (gdk_screen_is_composited(gtk_widget_get_screen(m_window)) != FALSE) return false;
    return OwnerPresenter() != nullptr;
}

bool SGtkPresenter::PaintOverOwner(cairo_t* cr) const {
    if (!PaintsOverOwner()) return false;
    CRect rcSelf;
    ::GetWindowRect(m_hwnd, &rcSelf);
    // Opaque: black where no owner lies under the window, the owners' pictures (a layered
    // owner over its own owner), then the content with its alpha, as a compositor shows it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return PaintAsShown(cr, rcSelf.TopLeft());
}

bool SGtkPresenter::TakesInput() const { return ::IsWindowEnabled(m_hwnd) != FALSE; }

gboolean SGtkPresenter::OnButton(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    const WPARAM bit = MouseButtonBit(e->button);
    if (bit == 0) return FALSE;
    // The release that ends a capture still comes, so no grab outlives the window's disabling.
    if (!p->TakesInput() && !(e->type == GDK_BUTTON_RELEASE && p->m_bGrabbed)) return TRUE;
    UINT down = WM_LBUTTONDOWN;
    if (bit == MK_RBUTTON) down = WM_RBUTTONDOWN;
    if (bit == MK_MBUTTON) down = WM_MBUTTONDOWN;
    // GDK's state is the one before this event: the button's own bit is added or taken away.
    WPARAM keys = MouseKeyBits(e->state);
    UINT msg = 0;
    switch (e->type) {
    case GDK_BUTTON_PRESS:
        msg = down;
        keys |= bit;
        break;
    case GDK_2BUTTON_PRESS:
        msg = down + 2;  // the DBLCLK message follows DOWN and UP
        keys |= bit;
        break;
    case GDK_BUTTON_RELEASE:
        msg = down + 1;
        keys &= ~bit;
        break;
    default:
        return FALSE;  // triple presses have no message
    }
    p->Post(msg, keys, PointParam(e->x, e->y));
    return TRUE;
}

gboolean SGtkPresenter::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    if (!p->TakesInput()) return TRUE;
    p->Post(WM_MOUSEMOVE, MouseKeyBits(e->state), PointParam(e->x, e->y));
    return TRUE;
}

gboolean SGtkPresenter::OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer self) {
    // Leaving into a child of the area is not leaving the window.
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    static_cast<SGtkPresenter*>(self)->Post(WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

gboolean SGtkPresenter::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    if (!p->TakesInput()) return TRUE;
    int notches = 0;
    switch (e->direction) {
    case GDK_SCROLL_UP: notches = 1; break;
    case GDK_SCROLL_DOWN: notches = -1; break;
    case GDK_SCROLL_SMOOTH: notches = p->m_wheel.AddSmooth(e->delta_y); break;
    default: return FALSE;
    }
    if (notches == 0) return TRUE;
    const WPARAM keys = MouseKeyBits(e->state);
    p->Post(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keys), notches * kWheelDelta), PointParam(e->x, e->y));
    return TRUE;
}

void SGtkPresenter::PostKey(const GdkEventKey* e, UINT vk) {
    const bool press = e->type == GDK_KEY_PRESS;
    const bool alt = (e->state & GDK_MOD1_MASK) != 0 || vk == VK_MENU;
    UINT msg = press ? WM_KEYDOWN : WM_KEYUP;
    if (alt) msg = press ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    // Repeat count 1 and the hardware code as the scan code; releases set bits 30 and 31.
    LPARAM lParam = 1 | (static_cast<LPARAM>(e->hardware_keycode & 0xFF) << 16);
    if (!press) lParam |= static_cast<LPARAM>(0xC0000000u);
    Post(msg, vk, lParam);
}

gboolean SGtkPresenter::OnKey(GtkWidget*, GdkEventKey* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    if (!p->TakesInput()) return TRUE;
    const bool press = e->type == GDK_KEY_PRESS;
    const UINT vk = VkFromKeyval(e->keyval);
    // Characters come without Ctrl or Alt only; the input method sees every key (Ctrl+Shift+U
    // starts a composition).
    const bool plain = (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0;
    bool used = false;
    if (p->m_bImFocused) {
        const bool composing = p->m_bComposing;
        p->m_bFiltering = true;
        used = gtk_im_context_filter_keypress(p->m_im, e) != FALSE;
        p->m_bFiltering = false;
        // A press that built or ended a composition is the input method's alone; releases
        // always go on, so modifiers held across a composition are let go of too.
        used = used && press && (composing || p->m_bComposing);
    } else if (plain && press) {
        const gunichar ch = gdk_keyval_to_unicode(e->keyval);
        if (ch >= 0x20 && ch != 0x7F) p->m_committed.push_back(static_cast<wchar_t>(ch));
    }
    if (vk != 0 && !used) p->PostKey(e, vk);
    for (wchar_t ch : p->m_committed) p->Post(WM_CHAR, static_cast<WPARAM>(ch), 1);
    p->m_committed.clear();
    return TRUE;
}

void SGtkPresenter::OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    const std::wstring chars = win32::DecodeUtf8(text);
    if (p->m_bFiltering) {
        p->m_committed += chars;
        return;
    }
    for (wchar_t ch : chars) p->Post(WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void SGtkPresenter::OnPreeditChanged(GtkIMContext* im, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    gchar* raw = nullptr;
    gint cursor = 0;
    gtk_im_context_get_preedit_string(im, &raw, nullptr, &cursor);
    const std::unique_ptr<gchar, decltype(&g_free)> utf8(raw, &g_free);
    const SStringW text(win32::DecodeUtf8(utf8 != nullptr ? utf8.get() : ""));
    p->m_bComposing = !text.IsEmpty();
    p->m_preedits.push_back(Preedit{text, static_cast<int>(cursor)});
    p->Post(UM_HOST_IMEPREEDIT, 0, 0);
}

gboolean SGtkPresenter::OnFocus(GtkWidget*, GdkEventFocus* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    p->m_bFocused = e->in != FALSE;
    if (p->m_bFocused) g_focused = p;
    if (!p->m_bFocused && g_focused == p) g_focused = nullptr;
    p->UpdateImFocus();
    if (e->in) {
        p->Post(WM_ACTIVATE, WA_ACTIVE, 0);
        p->Post(WM_SETFOCUS, 0, 0);
    } else {
        p->Post(WM_ACTIVATE, WA_INACTIVE, 0);
        p->Post(WM_KILLFOCUS, 0, 0);
    }
    return FALSE;
}

gboolean SGtkPresenter::OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    if (p->m_hwnd == nullptr) return FALSE;
    // A report's place was right when GDK read it; a frame moved later is the place watch's.
    p->NoteNativeRect(CRect(e->x, e->y, e->x + e->width, e->y + e->height));
    return FALSE;
}

void SGtkPresenter::OnPlaceMayHaveChanged() {
    if (m_hwnd == nullptr) return;
    CPoint origin;
    const bool got = SX11PlaceWatch::RootOrigin(m_window, &origin);
    if (!got || origin == m_rcKnown.TopLeft()) return;
    // The place itself, not a report: where a push went, it is the push's answer (an older
    // push's only shows a step of a burst); anywhere else the window system decided, even where
    // the window stood before a push.
    const auto answer = std::find_if(m_pushed.begin(), m_pushed.end(),
                                     [&](const Push& p) { return p.to.TopLeft() == origin; });
    if (answer != m_pushed.end()) {
        const bool newest = answer + 1 == m_pushed.end();
        m_pushed.erase(m_pushed.begin(), answer + 1);
        if (!newest) return;
    } else {
        m_pushed.clear();
    }
    m_rcKnown = CRect(origin, m_rcKnown.Size());
    if (!m_bRectPosted) m_bRectPosted = PostMessageW(m_hwnd, UM_HOST_NATIVERECT, 0, 0) != FALSE;
}

void SGtkPresenter::NoteNativeRect(const CRect& rc) {
    if (IsAnswerOnTheWay(rc)) return;
    // Kept here and posted once: the host takes the newest rectangle of a burst.
    m_rcKnown = rc;
    if (!m_bRectPosted) m_bRectPosted = PostMessageW(m_hwnd, UM_HOST_NATIVERECT, 0, 0) != FALSE;
}

gboolean SGtkPresenter::OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    if (p->m_hwnd == nullptr) return FALSE;
    if ((e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) == 0) return FALSE;
    UINT state = SIZE_RESTORED;
    if ((e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0) state = SIZE_MAXIMIZED;
    if ((e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) state = SIZE_MINIMIZED;
    // Equal: the answer to what the host asked for.
    if (state == p->m_stateKnown) return FALSE;
    p->m_stateKnown = state;
    // GDK reports the state before the geometry that comes with it, which the host takes after.
    p->Post(UM_HOST_NATIVESTATE, state, 0);
    return FALSE;
}

gboolean SGtkPresenter::OnGrabBroken(GtkWidget*, GdkEventGrabBroken* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    // Implicit grabs come and go with the buttons; only the hold's and the capture's count.
    if (e->implicit) return FALSE;
    if (p->m_bHolding) {
        p->LoseHold();
        p->Post(UM_HOST_HOLDLOST, 0, 0);
    }
    if (p->m_bGrabbed) {
        p->m_bGrabbed = false;
        p->Post(WM_CAPTURECHANGED, 0, 0);
    }
    return FALSE;
}

gboolean SGtkPresenter::OnMapChanged(GtkWidget*, GdkEvent* e, gpointer self) {
    auto* p = static_cast<SGtkPresenter*>(self);
    p->m_bMapped = e->type == GDK_MAP;
    if (p->m_bMapped) {
        p->TryHold();
        return FALSE;
    }
    // The server let go of the grabs with the map.
    p->StopHoldRetry();
    p->LoseHold();
    return FALSE;
}

gboolean SGtkPresenter::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<SGtkPresenter*>(self)->Post(WM_CLOSE, 0, 0);
    return TRUE;  // the host decides; GTK destroys nothing
}

}  // namespace SOUI
