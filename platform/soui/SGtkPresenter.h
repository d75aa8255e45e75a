#pragma once
// A presenter on a display: each host is an undecorated GtkWindow holding a GtkDrawingArea.
// "draw" only copies the host's back buffer; the GTK handlers only turn input and window
// changes into the Windows messages the host reads, posted to its queue. UI thread only.
//
// Geometry and state. The host's record leads: what it asks for is pushed to GTK (move and
// resize; maximise, iconify and back, with the record's rectangle for the state pushed too, so a
// display without a window manager shows it; a window manager sizes a maximised window itself). Configures that only show a push on its way are
// dropped. What the window system does by itself comes back posted: a configure (and the moves
// of a window manager's frame around the window, which the window may not hear of, asked of the
// X server) keeps its rectangle and posts UM_HOST_NATIVERECT once until the
// host takes it, so a burst is one
// proposal; the host sends WM_MOVING and WM_SIZING with it (the map may change it; the edge is
// unknown: WMSZ_BOTTOMRIGHT), then sets the record, which sends WM_MOVE and WM_SIZE, and a
// changed proposal is pushed back. A window-state event (GDK gives it before the configure that
// comes with it) posts UM_HOST_NATIVESTATE, which the host applies with the matching ShowWindow
// (WM_SIZE with the SIZE_ type) without pushing its own rectangle for the state. While the window
// is maximised or iconified, plain moves are not pushed: the window system owns its geometry.
//
// The host's minimum size is the window's geometry hint, so a window manager keeps resizes to
// it; GTK keeps its own resizes to it too. A window without WS_THICKFRAME or WS_MAXIMIZEBOX has
// its size as both minimum and maximum: no window manager maximises or resizes it.
//
// Layered hosts get an RGBA visual and paint with their alpha; on a screen without a compositor
// an owned one paints over its owners' pictures itself (the server would show black where it is
// clear), so a mask dims the page under it, and is shaped to its owners' area and its own
// opaque pixels, so what is clear past its owners (a mask's shadow margin) shows what lies
// beneath. Capture is a pointer grab on the drawing area (a broken grab posts
// WM_CAPTURECHANGED); the cursor is the area's. The window's title is the host's; windows other
// than tool windows show the program's icon (the "ICON_LOGO" pictures embedded from
// resources/icon_logo/, found through the application), and are transient for the GTK window
// of their owner when it has one.
//
// A popup's hold on the input (a menu) is a pointer and keyboard grab on the drawing area,
// not owner events: presses anywhere come to the popup in its coordinates, so a press outside
// ends the menu and reaches no other window. X refuses a grab on a window that is not yet
// viewable, so the hold is taken when the map arrives, and tried again a few times when the
// server still says no. While it holds, the capture needs no grab of its own.
//
// A disabled host's window takes no presses, moves, wheel or keys; a release still comes while
// the capture's grab is held, so the capture can end.
//
// Keys. A press posts WM_KEYDOWN, then the characters it makes as WM_CHAR. While the host says
// its focused widget takes text, the press goes through the input method first (focused with
// the window, told where the caret is): what it commits becomes WM_CHAR, each composition state
// is posted as UM_HOST_IMEPREEDIT, and a press it uses while composing posts no key message.
// Otherwise the key's own character, if printable and without Ctrl or Alt, is the WM_CHAR.

#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SApplication.h"
#include "SGtkInput.h"

namespace SOUI {

class SGtkDropBridge;
class SX11PlaceWatch;

class SGtkPresenter : public IHostPresenter {
public:
    // True when PELLORA_HEADLESS is unset and GTK opened a display; decided on the first call.
    static bool CanPresent();
    // Makes GTK presenters when CanPresent(), else off-screen ones.
    static SApplication::PresenterFactory MakeFactory();

    // `host` (borrowed, outlives the presenter; may be null: nothing is drawn) renders the back
    // buffer "draw" copies; its tool windows become popup windows.
    explicit SGtkPresenter(SHostWnd* host = nullptr);
    ~SGtkPresenter() override;
    SGtkPresenter(const SGtkPresenter&) = delete;
    SGtkPresenter& operator=(const SGtkPresenter&) = delete;

    void OnHostCreated(HWND hwnd, const CRect& rcWnd) override;
    void OnHostShown(BOOL bShow) override;
    void OnHostMoved(const CRect& rcWnd) override;
    void OnInvalidate(const CRect& rcClient) override;
    void OnHostDestroyed() override;
    void OnHostStateChanged(UINT sizeType) override;
    void OnHostCapture(BOOL bCapture) override;
    void OnHostAlpha(BYTE alpha) override;
    void OnHostCursor(HCURSOR cursor) override;
    void OnHostMoveDrag(const CPoint& ptPress) override;
    bool TakeNativeRect(CRect* rc) override;
    void OnHostIme(BOOL bOn, const CRect& rcCaret) override;
    bool TakePreedit(SStringW* text, int* cursor) override;
    void OnHostTitle(const SStringW& title) override;
    void OnHostPresent() override;
    void OnHostPaintNow() override;
    void OnHostMinSize(const CSize& minSize) override;
    void OnHostHoldInput(BOOL bHold) override;

    GtkWindow* GetGtkWindow() const { return m_window != nullptr ? GTK_WINDOW(m_window) : nullptr; }
    // True while the server shows the window (between its map and unmap notifications).
    bool IsMapped() const { return m_bMapped; }
    // True while the drawing area holds the pointer grab it took for the capture.
    bool HasGrab() const { return m_bGrabbed; }
    // True while the popup holds the pointer and keyboard (OnHostHoldInput).
    bool IsHoldingInput() const { return m_bHolding; }

private:
    void Post(UINT msg, WPARAM wParam, LPARAM lParam) const;
    // False while the host's window is disabled: like Windows, it then gets no pointer or key
    // input (a modal dialog runs over it).
    bool TakesInput() const;
    // Moves and sizes the GTK window to the host's record now.
    void PushRect(const CRect& rcWnd);
    // No sizing frame and no maximise box in the host window's style.
    bool HasFixedSize() const;
    // Gives the window manager the size limits for a window of `size`, when they changed.
    void ApplySizeHints(const CSize& size);
    // True for a configure that only shows a push on its way (a step of it, the place before
    // it, or an older push's answer while a newer one is pending); the rest is the window
    // system's own doing, which ends the wait for the pushes before it.
    bool IsAnswerOnTheWay(const CRect& rc);
    // Takes the hold when it is wanted and the window is mapped; schedules another try when
    // the server refuses.
    void TryHold();
    // Lets go of the hold (the window stays or goes: the wish is kept for the next map).
    void DropHold();
    // Forgets the hold the server no longer has (or is about to be told to drop).
    void LoseHold();
    void StopHoldRetry();
    static gboolean OnHoldRetry(gpointer self);

    // Without a compositor the server shows a layered window's pixels as they are (what is
    // clear comes out black), so a layered owned window (a modal dialog's mask, the dialog over
    // it) paints its content over its owners' last pictures itself, opaque.
    bool PaintsOverOwner() const;
    // True when this window paints over its owners and `owner`'s picture is among what it
    // paints under its own.
    bool ShowsPictureOf(const SGtkPresenter* owner) const;
    // False (nothing painted) unless PaintsOverOwner().
    bool PaintOverOwner(cairo_t* cr) const;
    // Paints the host's picture where it lies relative to `origin` (screen pixels), a layered
    // one with its alpha over its owners'; false without a picture.
    bool PaintAsShown(cairo_t* cr, const CPoint& origin) const;
    // Adds to `region` where PaintAsShown paints at least half opaque, relative to `origin`.
    void AddShownArea(cairo_region_t* region, const CPoint& origin) const;
    // A window that paints over its owner is cut to what it shows (its owners' area and its own
    // opaque pixels): what is clear past its owners, such as a mask's shadow margin, would
    // come out black. Other windows keep their whole rectangle.
    void UpdateShape();
    // The presenter of the owner's window; null when it has none.
    const SGtkPresenter* OwnerPresenter() const;
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void OnCommit(GtkIMContext* im, const gchar* text, gpointer self);
    static void OnPreeditChanged(GtkIMContext* im, gpointer self);
    // The input method has the focus while the window has it and the host wants text.
    void UpdateImFocus();
    void PostKey(const GdkEventKey* e, UINT vk);
    static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    // A frame of the window manager's moved or came: the place is asked of the server.
    void OnPlaceMayHaveChanged();
    // What the window system reports, unless it only shows a push on its way.
    void NoteNativeRect(const CRect& rc);
    static gboolean OnMapChanged(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean OnGrabBroken(GtkWidget* widget, GdkEventGrabBroken* event, gpointer self);

    HWND m_hwnd = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    GtkIMContext* m_im = nullptr;
    SHostWnd* m_host;
    // The geometry GTK last reported or was asked for: moves the host already knows are not
    // sent back to GTK.
    CRect m_rcKnown;
    CSize m_minSize;      // the host's minimum
    int m_hintsSet = -1;  // GdkWindowHints last given, -1 before the first
    CSize m_hintsSize;    // their minimum
    // Rectangles pushed to GTK whose configure has not come back yet, oldest first.
    struct Push {
        CRect from;
        CRect to;
    };
    std::vector<Push> m_pushed;
    bool m_bRectPosted = false;  // a UM_HOST_NATIVERECT waits for the host
    // The state (SIZE_ type) GTK last reported or was asked for.
    UINT m_stateKnown = SIZE_RESTORED;
    bool m_bMapped = false;
    bool m_bGrabbed = false;
    bool m_bHoldWanted = false;
    bool m_bHolding = false;
    guint m_holdRetry = 0;  // GLib source of the next try, 0 when none
    int m_holdTries = 0;
    bool m_bRgba = false;  // layered with an RGBA visual: the alpha is painted
    // The window's shape (client pixels) set by UpdateShape; null: the whole rectangle.
    struct RegionDestroy {
        void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
    };
    std::unique_ptr<cairo_region_t, RegionDestroy> m_shape;
    BYTE m_alpha = 0xFF;
    WheelAccumulator m_wheel;
    bool m_bImeWanted = false;
    bool m_bFocused = false;
    bool m_bImFocused = false;
    bool m_bComposing = false;
    // Characters committed while a press is being filtered go after its key message.
    bool m_bFiltering = false;
    std::wstring m_committed;
    struct Preedit {
        SStringW text;
        int cursor;
    };
    std::deque<Preedit> m_preedits;
    // Drags over the area go to the window's registered drop target.
    std::unique_ptr<SGtkDropBridge> m_drop;
    std::unique_ptr<SX11PlaceWatch> m_placeWatch;
};

}  // namespace SOUI
