/*
 * Translates GTK's drag signals into calls on a drag session for the host window. Each motion asks
 * the session for an effect and reports it to the source as a GDK action. A drop of a file list
 * takes two steps: OnDrop requests the data and OnDataReceived parses it; other drops finish at
 * once. Both ways end in FinishDrop, which tells the source the result. m_ptLast carries the
 * position between the steps, and m_bDropping marks the wait for the data.
 */
#include "SGtkDropBridge.h"

#include <string>

#include "SGtkInput.h"
#include "SUriList.h"

namespace SOUI {

namespace {

constexpr char kUriList[] = "text/uri-list";

// Keeps every action the source offers, as a set: copy and link together give DROPEFFECT_COPY |
// DROPEFFECT_LINK.
DWORD EffectsFromActions(GdkDragAction actions) {
    DWORD effects = DROPEFFECT_NONE;
    if ((actions & GDK_ACTION_COPY) != 0) effects |= DROPEFFECT_COPY;
    if ((actions & GDK_ACTION_MOVE) != 0) effects |= DROPEFFECT_MOVE;
    if ((actions & GDK_ACTION_LINK) != 0) effects |= DROPEFFECT_LINK;
    return effects;
}

// GDK wants a single action in the status, so copy wins over move and move over link: an effect of
// move and link gives GDK_ACTION_MOVE. No known bit gives 0, which refuses the drag at this point.
GdkDragAction ActionFromEffect(DWORD effect) {
    if ((effect & DROPEFFECT_COPY) != 0) return GDK_ACTION_COPY;
    if ((effect & DROPEFFECT_MOVE) != 0) return GDK_ACTION_MOVE;
    if ((effect & DROPEFFECT_LINK) != 0) return GDK_ACTION_LINK;
    return static_cast<GdkDragAction>(0);
}

}  // namespace

SGtkDropBridge::SGtkDropBridge(GtkWidget* window, HWND hwnd) : m_widget(window), m_session(hwnd) {
    const GtkTargetEntry uris{const_cast<gchar*>(kUriList), 0, 0};
    // No default handling: every drag is offered to the target, file lists or not.
    gtk_drag_dest_set(m_widget, static_cast<GtkDestDefaults>(0), &uris, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(m_widget, "drag-motion", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_widget, "drag-leave", G_CALLBACK(OnLeave), this);
    g_signal_connect(m_widget, "drag-drop", G_CALLBACK(OnDrop), this);
    g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(OnDataReceived), this);
}

SGtkDropBridge::~SGtkDropBridge() {
    // The pending idle and the signal handlers all hold a raw pointer to this bridge, and the
    // window may outlive it, so both must go before the members do.
    CancelPendingLeave();
    g_signal_handlers_disconnect_by_data(m_widget, this);
    gtk_drag_dest_unset(m_widget);
}

// The drag signals carry no modifier state, so buttons and keys are read from the pointer device
// at the moment of the call; 0 before the widget has a GDK window.
DWORD SGtkDropBridge::KeyState() const {
    GdkWindow* window = gtk_widget_get_window(m_widget);
    if (window == nullptr) return 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(m_widget)));
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
    return static_cast<DWORD>(MouseKeyBits(mask));
}

void SGtkDropBridge::CancelPendingLeave() {
    if (m_leaveIdle == 0) return;
    g_source_remove(m_leaveIdle);
    m_leaveIdle = 0;
}

gboolean SGtkDropBridge::OnMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    auto* b = static_cast<SGtkDropBridge*>(self);
    // Back inside before the leave ran: the drag never left.
    b->CancelPendingLeave();
    b->m_ptLast = CPoint(x, y);
    const DWORD allowed = EffectsFromActions(gdk_drag_context_get_actions(context));
    const DWORD effect = b->m_session.Over(b->m_ptLast, b->KeyState(), allowed);
    gdk_drag_status(context, ActionFromEffect(effect), time);
    // TRUE even when the effect is none: the widget stays GTK's current drop site, so a later
    // leave is still reported.
    return TRUE;
}

void SGtkDropBridge::OnLeave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
    auto* b = static_cast<SGtkDropBridge*>(self);
    // One idle is enough for repeated leaves. While a drop waits for its data, a leave would end
    // the session before Drop reaches it.
    if (b->m_leaveIdle != 0 || b->m_bDropping) return;
    b->m_leaveIdle = g_idle_add(&SGtkDropBridge::OnLeaveIdle, b);
}

gboolean SGtkDropBridge::OnLeaveIdle(gpointer self) {
    auto* b = static_cast<SGtkDropBridge*>(self);
    // Cleared before the session runs: the source ends with this callback, and CancelPendingLeave
    // must not remove it a second time.
    b->m_leaveIdle = 0;
    b->m_session.Leave();
    return G_SOURCE_REMOVE;
}

gboolean SGtkDropBridge::OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                gpointer self) {
    auto* b = static_cast<SGtkDropBridge*>(self);
    b->CancelPendingLeave();
    b->m_ptLast = CPoint(x, y);
    const GdkAtom uris = gdk_atom_intern_static_string(kUriList);
    if (gtk_drag_dest_find_target(widget, context, nullptr) != uris) {
        // Text or other data: the target sees a drop without a file list.
        b->FinishDrop(context, std::nullopt, time);
        return TRUE;
    }
    // The list comes in "drag-data-received", at once or after a round trip to the source.
    b->m_bDropping = true;
    // The flag has to be set before this call, because OnDataReceived may run inside it and
    // ignores data while the flag is clear.
    gtk_drag_get_data(widget, context, uris, time);
    return TRUE;
}

void SGtkDropBridge::OnDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer self) {
    auto* b = static_cast<SGtkDropBridge*>(self);
    if (!b->m_bDropping) return;
    b->m_bDropping = false;
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    DropPathList paths;
    // A failed transfer reports a negative length; the paths then stay at their default and the
    // drop is still finished, so the source is not left waiting.
    if (length > 0 && bytes != nullptr) {
        paths = FilePathsFromUriList(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
    }
    b->FinishDrop(context, paths, time);
}

void SGtkDropBridge::FinishDrop(GdkDragContext* context, const DropPathList& paths, guint time) {
    const DWORD allowed = EffectsFromActions(gdk_drag_context_get_actions(context));
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = m_session.Drop(m_ptLast, KeyState(), allowed, paths, &effect);
    // Success needs both a result of S_OK and a real effect; a target that returns S_OK with
    // DROPEFFECT_NONE has refused the drop.
    const bool accepted = hr == S_OK && effect != DROPEFFECT_NONE;
    // Never a move: the source must not delete what was dropped.
    gtk_drag_finish(context, accepted ? TRUE : FALSE, FALSE, time);
}

}  // namespace SOUI
