#pragma once
// A host window: one native window holding a widget tree built from a layout resource. It
// hands input to its widgets (hover, capture, focus and Tab, accelerators), runs widget timers
// and timeline frames, keeps a tooltip slot, lays its tree out and tells its presenter what
// to show. Owned by whoever creates it; UI thread only.
//
// Layout document: the root element's attributes are the host's ("name", "title", "width",
// "height", "size", "minsize", "trCtx", "appMain", "toolWindow", "translucent"); its "root"
// child holds the root widget's attributes and the widgets (without a "root" child, the root
// element's own children are the widgets). "themeStyle" and "template" elements are not widgets.
// "translucent" makes the window layered (WS_EX_LAYERED: per-pixel alpha, cleared to
// transparent before painting); "resizable" gives it WS_THICKFRAME and WS_MAXIMIZEBOX.
//
// Message order: kit timers and private messages, then ProcessWindowMessage (derived maps end
// in the base's), then DefWindowProcW. The host is its window's native sink: changes of the
// window record (title, shown, moved, state, capture, alpha) reach the presenter and the layout at
// once, whoever made them.

#include <map>
#include <memory>
#include <vector>

#include "CSimpleWnd.h"
#include "IBackBufferSource.h"
#include "IHostPresenter.h"
#include "ISwndContainer.h"
#include "IToolTip.h"
#include "SBitmap.h"
#include "IAcceleratorTarget.h"
#include "INativeSink.h"
#include "SAccelerator.h"
#include "SDropTargetDispatcher.h"
#include "SMessageLoop.h"
#include "SWindow.h"

namespace SOUI {

class SHostWnd : public CSimpleWnd, public ISwndContainer, public IBackBufferSource, private win32::INativeSink {
public:
    // `layoutName` "TYPE:name" (e.g. "LAYOUT:XML_TIP"); empty: a host without a layout.
    explicit SHostWnd(const SStringW& layoutName = SStringW());
    ~SHostWnd() override;

    // Creates the window: WM_CREATE loads the layout (failure: null handle), applies it, makes
    // the default tooltip, sizes an empty rectangle to the layout and lays the tree out. The
    // window stays hidden; the caller sends WM_INITDIALOG and shows it.
    HWND Create(HWND hOwner = nullptr, DWORD dwStyle = WS_POPUP, DWORD dwExStyle = 0, int x = 0, int y = 0,
                int nWidth = 0, int nHeight = 0);
    // Host attributes, then the root widget and the widgets. Window bases override it to push
    // their styles first.
    virtual BOOL InitFromXml(pugi::xml_node xmlNode);
    SStringW GetLayoutName() const { return m_layoutName; }

    // --- the widget tree ---
    SWindow* GetRoot() const { return m_root.get(); }
    SWindow* FindChildByName(const SStringW& name, int nDeep = -1) const { return m_root->FindChildByName(name, nDeep); }
    SWindow* FindChildByID(int id, int nDeep = -1) const { return m_root->FindChildByID(id, nDeep); }
    template <class T>
    T* FindChildByName2(const SStringW& name, int nDeep = -1) const {
        return m_root->FindChildByName2<T>(name, nDeep);
    }
    template <class T>
    T* FindChildByID2(int id, int nDeep = -1) const {
        return m_root->FindChildByID2<T>(id, nDeep);
    }

    // --- host attributes ---
    // S_OK, E_FAIL, S_FALSE as for widgets; unknown ones go to the root widget.
    virtual HRESULT SetHostAttribute(const SStringW& name, const SStringW& value);
    // "minsize" in pixels at `scale` (0, 0 when not set).
    CSize GetMinSize(int scale) const;
    CSize GetLayoutSize(int scale) const;
    int GetScale() const { return m_root->GetScale(); }
    bool IsAppMain() const { return m_bAppMain; }
    bool IsToolWindow() const { return m_bToolWindow; }
    // Layered: the "translucent" attribute or WS_EX_LAYERED.
    bool IsTranslucent() const;
    // The window's text once it exists (SetWindowTextW or "title"), else the "title" attribute.
    SStringW GetTitle() const { return m_title; }

    // The events no widget subscriber or owner handled. TRUE: handled.
    virtual BOOL _HandleEvent(EventArgs* /*pEvt*/) { return FALSE; }

    // --- tooltip slot (not owned; the default one is made and destroyed by the kit) ---
    IToolTip* GetToolTip() const { return m_pTipCtrl; }
    // Putting another tooltip in the slot hands the previous one over to the caller (remove it
    // from the loop's filters and destroy it through the application's tooltip factory).
    void SetToolTip(IToolTip* tip);
    // True while the slot holds the tooltip the kit made at WM_CREATE.
    bool HasDefaultToolTip() const { return m_pTipCtrl != nullptr && m_pTipCtrl == m_pDefaultTip; }

    // --- accelerators (targets borrowed) ---
    void RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target);
    void UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target);

    // --- input method ---
    // The focused widget `swnd` takes text from the input method (bOn), its caret at `rcCaret`
    // (client pixels), or takes none. Ignored for a widget without the focus; a focus change
    // turns the input method off until the new widget asks for it.
    void SetImeState(SWND swnd, BOOL bOn, const CRect& rcCaret);
    bool IsImeOn() const { return m_bImeOn; }

    // Lays the tree out now when the window size changed or a widget asked for it.
    void UpdateLayout();
    IHostPresenter* GetPresenter() const { return m_presenter.get(); }

    // --- ISwndContainer ---
    HWND GetHostHwnd() const override { return m_hWnd; }
    BOOL OnFireEvent(EventArgs& evt) override;
    SWND GetFocus() const override { return m_focus; }
    void OnSetSwndFocus(SWND swnd) override;
    // Shown from the first Tab that moves the focus until the next button press, as Windows
    // hides focus rectangles until the keyboard is used.
    BOOL IsFocusCueShown() const override { return m_bFocusCues ? TRUE : FALSE; }
    SWND GetCapture() const override { return m_capture; }
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND GetHover() const override { return m_hover; }
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL SetSwndTimer(SWND swnd, char id, UINT elapseMs) override;
    BOOL KillSwndTimer(SWND swnd, char id) override;
    void OnInvalidateRect(const CRect& rc) override;

    // --- painting ---
    cairo_surface_t* RenderBackBuffer() override;
    // Renders and writes the client area as PNG; false with `error` when it cannot.
    bool SaveToPng(const SStringW& path, std::string* error = nullptr);
    // Renders what is pending and shows it now, not at the window system's next frame: the
    // picture is on the screen before a box opened next covers it.
    void PaintNow();
    // Marks the whole client area for the next render.
    void InvalidateAll();
    // What the next render repaints (client pixels); empty when nothing.
    CRect GetPendingPaintRect() const { return m_rcPaintDirty; }
    void OnRelayoutRequested() override;
    // Lays the whole tree out before the next paint: what changed may be anywhere.
    void RequestFullRelayout();
    // The application's main loop; dialogs answer their own modal loop.
    SMessageLoop* GetMsgLoop() override;
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* pDropTarget) override;
    BOOL UnregisterDragDrop(SWND swnd) override;
    // The drop target registered for the widget, null when none (not referenced for the caller).
    IDropTarget* GetDropTarget(SWND swnd) const;
    // What the window registers with RegisterDragDrop: hands each drag to the widgets' targets.
    IDropTarget* GetDropTargetDispatcher() { return &m_dropDispatcher; }

    // Moves the focus to the next (or previous) focusable widget in tree order; wraps.
    void FocusNext(bool bBackward);

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual int OnCreate(LPCREATESTRUCTW lpCreate);
    virtual void OnDestroy();
    // Keys the host handles itself (accelerators, Tab); TRUE: consumed.
    virtual BOOL OnHostKeyDown(UINT vKey);

    SStringW m_layoutName;
    std::unique_ptr<SWindow> m_root;

private:
    bool HandleKitMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    void OnKitTimer(UINT_PTR id);
    void RelayMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    // The capture widget, else the one under `pt` (a caption for a press in its empty part).
    void SendMouseToWidget(UINT msg, WPARAM wParam, LPARAM lParam, const CPoint& pt);
    void SetHover(SWND swnd, const CPoint& pt);
    // Gives the hovered widget's tip to the tooltip: always for a new tool, else when its text
    // or the widget it belongs to (a row's widget inside a hovered list) changed since.
    void UpdateHoverTip(bool bNewTool);
    SWND MouseTarget(const CPoint& pt) const;
    // Where a left press on `hit` goes: the caption around it when nothing between takes clicks
    // (an empty area of a caption or a part moves the window), else `hit`.
    static SWND PressTarget(SWND hit);
    void OnKey(UINT msg, WPARAM wParam, LPARAM lParam);
    WORD ModifierState() const;
    // The cursor of the capture widget, else of the hovered one (a list's: of its row widget
    // under the pointer when that has one), else the arrow.
    void UpdateCursor();
    // Tells the presenter the minimum at the current scale when it changed.
    void PushMinSize();
    // What the window system did to the window, reported by the presenter.
    void OnNativeRectReported();
    void OnNativeStateReported(WPARAM sizeType);
    // WM_CANCELMODE (the window is being disabled): its popups and its capture end.
    void OnCancelMode();
    void OnPreeditReported();

    // --- win32::INativeSink ---
    void OnNativeShow(bool shown) override;
    void OnNativeRect(const RECT& rc) override;
    void OnNativeState(UINT sizeType) override;
    void OnNativeCapture(bool captured) override;
    void OnNativeAlpha(BYTE alpha) override;
    void OnNativeMoveDrag(const POINT& ptPress) override;
    void OnNativeTitle(LPCWSTR title) override;
    // Presents the window; a disabled one then presents the shown windows it owns (tool windows
    // by layout or style aside), oldest first, and in turn those of each that is disabled too: a modal dialog's
    // mask, then the dialog.
    void OnNativeActivate() override;
    void PresentOwnedWindows() const;

    IToolTip* m_pTipCtrl = nullptr;
    IToolTip* m_pDefaultTip = nullptr;
    std::unique_ptr<IHostPresenter> m_presenter;
    SBitmapPtr m_backBuffer;
    CRect m_rcPaintDirty;

    SWND m_focus = 0;
    SWND m_capture = 0;
    SWND m_hover = 0;
    SStringW m_hoverTipText;
    SWND m_hoverTipOwner = 0;
    bool m_bShift = false;
    bool m_bCtrl = false;
    bool m_bAlt = false;
    bool m_bImeOn = false;
    bool m_bFocusCues = false;
    void SetFocusCues(bool shown);

    // Each entry holds a reference, let go when replaced, unregistered or the window dies.
    std::map<SWND, IDropTarget*> m_dropTargets;
    void ReleaseDropTargets();
    SDropTargetDispatcher m_dropDispatcher{*this};

    std::vector<ITimelineHandler*> m_timeline;
    struct SwndTimer {
        SWND swnd;
        char id;
    };
    std::map<UINT_PTR, SwndTimer> m_swndTimers;
    UINT_PTR m_nextTimerId;
    std::vector<std::pair<SAccelerator, IAcceleratorTarget*>> m_accels;

    SStringW m_title;
    SLayoutSize m_width;
    SLayoutSize m_height;
    SLayoutSize m_minWidth;
    SLayoutSize m_minHeight;
    CSize m_minSizePushed;  // what the presenter was last told, pixels
    bool m_bAppMain = false;
    bool m_bToolWindow = false;
    bool m_bTranslucent = false;
    bool m_bResizable = false;
    bool m_bFollowingDisplay = false;  // applying a state the window system set
    bool m_bLayoutDirty = true;
    bool m_bRelayoutPosted = false;
    CSize m_szLaidOut{-1, -1};
    HCURSOR m_cursor = nullptr;
};

}  // namespace SOUI
