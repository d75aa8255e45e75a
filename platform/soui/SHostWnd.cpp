/*
 * Joins a native window to a tree of widgets under m_root. Messages enter at WindowProc:
 * HandleKitMessage takes the timers, paints and private messages, ProcessWindowMessage the others,
 * and input goes on to a widget chosen through m_capture, m_focus or the point hit. These members
 * hold ids that are looked up before use, since a handler may destroy a widget. Layout and paint
 * requests are first recorded as dirty, then carried out by UpdateLayout and RenderBackBuffer.
 * What the display must know goes out through m_presenter, which OnCreate makes.
 */
#include "SHostWnd.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SCursorNames.h"
#include "SHostMsgIds.h"
#include "SKitTimerIds.h"
#include "SOpenPopups.h"
#include "SRenderTarget.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// May be null, so callers test the result before they use it.
SApplication* App() { return SApplication::getSingletonPtr(); }

bool IsPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ||
           msg == WM_MBUTTONDOWN;
}

// Both halves are parsed into locals first, so a value without a comma or with one bad half leaves
// the caller's sizes as they were. "300,200" gives width 300 and height 200.
bool ParseSizePair(const SStringW& value, SLayoutSize* w, SLayoutSize* h) {
    const int comma = value.Find(L',');
    if (comma < 0) return false;
    SLayoutSize a, b;
    if (!a.Parse(value.Left(comma)) || !b.Parse(value.Mid(comma + 1))) return false;
    *w = a;
    *h = b;
    return true;
}

}  // namespace

// The root widget exists from here on, so attributes can be set before there is a window. Both
// sizes start as wrap-content: a layout that names no size is measured from its widgets.
SHostWnd::SHostWnd(const SStringW& layoutName)
    : m_layoutName(layoutName), m_root(std::make_unique<SWindow>()), m_nextTimerId(kSwndTimerFirst) {
    m_root->SetContainer(this);
    m_width.setWrapContent();
    m_height.setWrapContent();
}

SHostWnd::~SHostWnd() {
    // The derived part of the object is gone by now, so WM_DESTROY reaches this class's map alone.
    // A derived class that answers the message has to destroy the window in its own destructor.
    if (IsWindow()) DestroyWindow();
    if (SApplication* app = App()) app->UnregisterHost(this);
    // Widgets go while the host's tables they unregister from still exist.
    m_root->DestroyAllChildren();
    ReleaseDropTargets();
}

HWND SHostWnd::Create(HWND hOwner, DWORD dwStyle, DWORD dwExStyle, int x, int y, int nWidth, int nHeight) {
    if (IsWindow()) return nullptr;
    // WS_VISIBLE is removed, so the window stays hidden until someone shows it, after OnCreate has
    // sized it and laid it out. A width and height of 0 leave the size to the layout.
    return CreateNative(m_title.c_str(), dwStyle & ~WS_VISIBLE, dwExStyle, x, y, nWidth, nHeight, hOwner);
}

// --- layout document ---

HRESULT SHostWnd::SetHostAttribute(const SStringW& nameIn, const SStringW& value) {
    // The host's own names are matched in lower case; a name it does not know goes to the root
    // widget in its original spelling.
    const SStringW name = LowerName(nameIn);
    if (name == L"title") {
        m_title = value;
        // The window's text follows, and through it the display's title.
        if (IsWindow()) ::SetWindowTextW(m_hWnd, value.c_str());
    } else if (name == L"width" || name == L"height") {
        SLayoutSize v;
        if (!v.Parse(value)) return E_FAIL;
        (name == L"width" ? m_width : m_height) = v;
    } else if (name == L"size") {
        if (!ParseSizePair(value, &m_width, &m_height)) return E_FAIL;
    } else if (name == L"minsize") {
        if (!ParseSizePair(value, &m_minWidth, &m_minHeight)) return E_FAIL;
        PushMinSize();
    } else if (name == L"appmain") {
        m_bAppMain = SWindow::ParseBool(value);
    } else if (name == L"toolwindow") {
        m_bToolWindow = SWindow::ParseBool(value);
    } else if (name == L"translucent") {
        m_bTranslucent = SWindow::ParseBool(value);
    } else if (name == L"resizable") {
        m_bResizable = SWindow::ParseBool(value);
    } else if (name == L"alpha" || name == L"wndtype" || name == L"sendwheel2hover") {
        // accepted; nothing of ours reads them
    } else {
        return m_root->SetAttribute(nameIn, value, TRUE);
    }
    return S_OK;
}

BOOL SHostWnd::InitFromXml(pugi::xml_node xmlNode) {
    if (!xmlNode) return FALSE;
    // Loading again replaces the widgets, but a host attribute that the new layout does not name
    // keeps its earlier value.
    m_root->DestroyAllChildren();
    // The results are not looked at: a value that does not parse leaves its setting unchanged and
    // does not stop the load.
    for (pugi::xml_attribute a : xmlNode.attributes()) SetHostAttribute(XmlToWide(a.name()), XmlToWide(a.value()));
    const pugi::xml_node rootNode = xmlNode.child("root");
    // A "root" element describes the root widget itself, attributes included. Without one, the
    // children of the document element become the root's children directly.
    if (rootNode) {
        m_root->InitFromXml(rootNode);
    } else {
        m_root->CreateChildren(xmlNode);
    }
    RequestFullRelayout();
    return TRUE;
}

CSize SHostWnd::GetMinSize(int scale) const {
    // An unspecified side gives 0, which stands for no minimum.
    return CSize(m_minWidth.isSpecified() ? m_minWidth.toPixelSize(scale) : 0,
                 m_minHeight.isSpecified() ? m_minHeight.toPixelSize(scale) : 0);
}

void SHostWnd::PushMinSize() {
    if (m_presenter == nullptr || !IsWindow()) return;
    const CSize minSize = GetMinSize(GetScale());
    // UpdateLayout comes through here on each call, so the presenter hears only of a minimum that
    // differs from the last one sent.
    if (minSize == m_minSizePushed) return;
    m_minSizePushed = minSize;
    m_presenter->OnHostMinSize(minSize);
}

CSize SHostWnd::GetLayoutSize(int scale) const {
    CSize want;
    // The widgets are measured only when a side has no size of its own. With a width of 400 and no
    // height, the result is 400 at the given scale by the measured height.
    if (!m_width.isSpecified() || !m_height.isSpecified()) want = m_root->GetDesiredSize(-1, -1);
    return CSize(m_width.isSpecified() ? m_width.toPixelSize(scale) : want.cx,
                 m_height.isSpecified() ? m_height.toPixelSize(scale) : want.cy);
}

// --- creation and destruction ---

int SHostWnd::OnCreate(LPCREATESTRUCTW lpCreate) {
    SApplication* app = App();
    // An answer of -1 to WM_CREATE makes the window system give up the creation.
    if (app == nullptr) return -1;
    app->RegisterHost(this);
    m_presenter = app->CreatePresenter(this);
    if (!m_layoutName.IsEmpty()) {
        pugi::xml_document doc;
        if (!app->LoadXmlDocument(doc, m_layoutName) || !InitFromXml(doc.document_element())) {
            // The failed window must not stay in the application's list of hosts.
            app->UnregisterHost(this);
            return -1;
        }
    }
    if (IToolTipFactory* factory = app->GetToolTipFactory()) {
        m_pDefaultTip = factory->CreateToolTip(m_hWnd);
        m_pTipCtrl = m_pDefaultTip;
        if (m_pTipCtrl != nullptr) GetMsgLoop()->AddMessageFilter(m_pTipCtrl);
    }
    // 0 by 0 means the caller gave no size. The sink is not set yet, so this resize is not
    // reported through OnNativeRect; the presenter gets the final rectangle from OnHostCreated
    // below.
    if (lpCreate->cx == 0 && lpCreate->cy == 0) {
        const CSize size = GetLayoutSize(GetScale());
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Styles first: the presenter picks the window's kind (RGBA for layered ones) from them.
    if (m_bTranslucent) ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(GetExStyle() | WS_EX_LAYERED));
    if (m_bResizable) {
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(GetStyle() | WS_THICKFRAME | WS_MAXIMIZEBOX));
    }
    CRect rcWnd;
    ::GetWindowRect(m_hWnd, &rcWnd);
    m_presenter->OnHostCreated(m_hWnd, rcWnd);
    // A "minsize" read while the layout loaded was sent before OnHostCreated. Forgetting it makes
    // PushMinSize send it once more, now that the presenter has its window; a minimum of 0 by 0
    // equals the reset value and is not sent.
    m_minSizePushed = CSize();
    PushMinSize();
    // Set after OnHostCreated, so the presenter knows the window before the first native change is
    // passed on to it.
    win32::SetNativeSink(m_hWnd, this);
    // The text may have been set before the sink listened (the layout, a subclass's WM_CREATE).
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    // The buffer had one extra character for the terminator; it is cut to the number of characters
    // really copied.
    text.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
    OnNativeTitle(text.c_str());
    if (m_bAppMain) app->SetMainWnd(m_hWnd);
    // The request marks all widgets dirty and posts a message, and UpdateLayout does the work at
    // once. When the message arrives, it finds the layout clean and the size unchanged.
    RequestFullRelayout();
    UpdateLayout();
    return 0;
}

void SHostWnd::SetToolTip(IToolTip* tip) {
    if (tip != m_pDefaultTip) m_pDefaultTip = nullptr;
    m_pTipCtrl = tip;
}

void SHostWnd::OnDestroy() {
    // The grab goes while the presenter can still let go of it.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // From here on, native changes during the teardown no longer call back into this object.
    win32::SetNativeSink(m_hWnd, nullptr);
    SApplication* app = App();
    if (HasDefaultToolTip()) {
        // The filter leaves the loop before the tip is destroyed, or the loop would go on calling
        // a dead object.
        GetMsgLoop()->RemoveMessageFilter(m_pTipCtrl);
        if (app != nullptr && app->GetToolTipFactory() != nullptr) app->GetToolTipFactory()->DestroyToolTip(m_pTipCtrl);
        m_pTipCtrl = nullptr;
        m_pDefaultTip = nullptr;
    }
    if (!m_timeline.empty()) KillTimer(kTimelineTimerId);
    m_timeline.clear();
    // Timers are stopped while the window handle they belong to is still valid.
    for (const auto& t : m_swndTimers) KillTimer(t.first);
    m_swndTimers.clear();
    ReleaseDropTargets();
    // Dropped without WM_KILLFOCUS, WM_CAPTURECHANGED or WM_MOUSELEAVE to the widgets, which stay
    // in the tree until the object itself goes.
    m_focus = m_capture = m_hover = 0;
    m_cursor = nullptr;
    if (m_presenter != nullptr) m_presenter->OnHostDestroyed();
    if (app != nullptr) {
        app->UnregisterHost(this);
        app->OnHostDestroyed(m_hWnd);
    }
}

// --- message routing ---

LRESULT SHostWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Comes first, so the map of a derived class never sees the kit's timers, WM_PAINT or the
    // private messages.
    if (HandleKitMessage(msg, wParam, lParam, result)) return result;
    // Whatever the window's own map does with it, the cancel mode ends what holds the input.
    if (msg == WM_CANCELMODE) OnCancelMode();
    // The window system activated a window a modal dialog waits over (the program restored,
    // a mask clicked): the dialog takes the activation and the keys.
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && !IsWindowEnabled()) PresentOwnedWindows();
    if (ProcessWindowMessage(m_hWnd, msg, wParam, lParam, result, 0)) return result;
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

bool SHostWnd::HandleKitMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, LRESULT& lResult) {
    lResult = 0;
    // A timer with another id belongs to the program and goes on to the window's map.
    if (msg == WM_TIMER && IsKitTimerId(wParam)) {
        OnKitTimer(wParam);
        return true;
    }
    if (msg == WM_PAINT) {
        // The back buffer is brought up to date; the presenter copies it when it draws.
        RenderBackBuffer();
        return true;
    }
    // Below this test the whole private range counts as handled, including numbers without a
    // branch here. UM_HOST_ENDMODAL, for one, has done its work by waking the loop.
    if (!IsHostPrivateMsg(msg)) return false;
    if (msg == UM_HOST_RELAYOUT) {
        // Cleared before the layout runs, so that a widget asking for another layout meanwhile
        // gets a new message posted.
        m_bRelayoutPosted = false;
        UpdateLayout();
    }
    if (msg == UM_HOST_NATIVERECT) OnNativeRectReported();
    if (msg == UM_HOST_NATIVESTATE) OnNativeStateReported(wParam);
    if (msg == UM_HOST_IMEPREEDIT) OnPreeditReported();
    return true;
}

BOOL SHostWnd::ProcessWindowMessage(HWND /*hWnd*/, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    lResult = 0;
    switch (msg) {
    case WM_CREATE:
        // The result carries the -1 of a failed creation back to the window system; TRUE only says
        // that the message was handled.
        lResult = OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        RelayMouse(msg, wParam, lParam);
        return TRUE;
    case WM_MOUSELEAVE:
        SetHover(0, CPoint());
        if (m_pTipCtrl != nullptr) m_pTipCtrl->ClearTip();
        return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
        OnKey(msg, wParam, lParam);
        return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // m_focus is kept while the window is inactive, so the same widget has the focus again
        // when the window gets it back.
        if (SWindow* w = SWindow::GetWindowFromSwnd(m_focus)) w->SSendMessage(msg);
        return TRUE;
    case WM_CAPTURECHANGED:
        // The window lost the mouse to something else, so the widget that held it has to be told.
        // When the release began in this class, m_capture is already 0.
        if (m_capture != 0) OnReleaseSwndCapture();
        return TRUE;
    default:
        return FALSE;
    }
}

// --- the native window ---

bool SHostWnd::IsTranslucent() const {
    // The style counts as well as the attribute, since a caller may have created the window as
    // layered without naming it in the layout.
    return m_bTranslucent || (IsWindow() && (GetExStyle() & WS_EX_LAYERED) != 0);
}

void SHostWnd::OnCancelMode() {
    // The popups end first; releasing the capture then tells the widget holding the mouse through
    // WM_CAPTURECHANGED.
    SOpenPopups::CancelOwnedBy(m_hWnd);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void SHostWnd::OnNativeShow(bool shown) {
    // A popup over a window the user no longer sees would hold the input for nothing.
    if (!shown) SOpenPopups::CancelOwnedBy(m_hWnd);
    if (m_presenter != nullptr) m_presenter->OnHostShown(shown ? TRUE : FALSE);
    if (m_root != nullptr) m_root->DispatchShowChanged();
}

void SHostWnd::OnNativeRect(const RECT& rc) {
    // While a state reported by the display is being applied, the rectangle is not sent back, but
    // the widgets are still laid out for it.
    if (m_presenter != nullptr && !m_bFollowingDisplay) m_presenter->OnHostMoved(CRect(rc));
    UpdateLayout();
}

void SHostWnd::OnNativeState(UINT sizeType) {
    if (sizeType == SIZE_MINIMIZED) SOpenPopups::CancelOwnedBy(m_hWnd);
    if (m_presenter != nullptr) m_presenter->OnHostStateChanged(sizeType);
}

void SHostWnd::OnNativeCapture(bool captured) {
    if (m_presenter != nullptr) m_presenter->OnHostCapture(captured ? TRUE : FALSE);
}

void SHostWnd::OnNativeAlpha(BYTE alpha) {
    if (m_presenter != nullptr) m_presenter->OnHostAlpha(alpha);
}

void SHostWnd::OnNativeMoveDrag(const POINT& ptPress) {
    if (m_presenter != nullptr) m_presenter->OnHostMoveDrag(CPoint(ptPress));
}

void SHostWnd::OnNativeTitle(LPCWSTR title) {
    // Keeps m_title equal to the window's text, whether the change came from the layout attribute
    // or from a direct SetWindowTextW.
    m_title = title;
    if (m_presenter != nullptr) m_presenter->OnHostTitle(m_title);
}

void SHostWnd::OnNativeActivate() {
    // The popups of another window belong to a moment that has passed.
    SOpenPopups::CancelAllBut(m_hWnd);
    if (m_presenter == nullptr) return;
    m_presenter->OnHostPresent();
    // A disabled window waits on a modal dialog: the dialog, not the window beneath it, must
    // end on top with the focus.
    if (!IsWindowEnabled()) PresentOwnedWindows();
}

void SHostWnd::PresentOwnedWindows() const {
    const SApplication* app = App();
    if (app == nullptr) return;
    for (const SHostWnd* host : app->GetHosts()) {
        if (host->GetOwnerHwnd() != m_hWnd || host->m_presenter == nullptr) continue;
        // Popups (tips, menus, drop-downs) belong to their owner's moment, not to a dialog.
        const bool tool = host->IsToolWindow() || (host->GetExStyle() & WS_EX_TOOLWINDOW) != 0;
        if (!host->IsWindowVisible() || tool) continue;
        host->m_presenter->OnHostPresent();
        // A dialog that is itself disabled waits on a dialog of its own, so the innermost one is
        // presented last and ends on top. If the main window opened A and A opened B, the order is
        // A, then B.
        if (!host->IsWindowEnabled()) host->PresentOwnedWindows();
    }
}

void SHostWnd::OnNativeRectReported() {
    CRect reported;
    if (m_presenter == nullptr || !m_presenter->TakeNativeRect(&reported)) return;
    CRect now;
    GetWindowRect(&now);
    // The record already has this rectangle, as when a move made by the program is reported back:
    // there is nothing to apply.
    if (reported == now) return;
    // The window system moved or sized the window already. The map sees the proposal first
    // and may change it (WM_MOVING, then WM_SIZING, whose edge is unknown); then the record
    // takes it, which sends WM_MOVE and WM_SIZE. A changed proposal goes back to the display.
    RECT proposed = reported;
    if (reported.TopLeft() != now.TopLeft()) SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    if (reported.Size() != now.Size()) SendMessage(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
    // A handler of WM_MOVING or WM_SIZING may have destroyed the window.
    if (!IsWindow()) return;
    ::SetWindowPos(m_hWnd, nullptr, proposed.left, proposed.top, proposed.right - proposed.left,
                   proposed.bottom - proposed.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SHostWnd::OnNativeStateReported(WPARAM sizeType) {
    // A hidden window has no state on the display; one the host asked for comes back equal.
    if (!IsWindowVisible()) return;
    const WPARAM now = ::IsIconic(m_hWnd) ? SIZE_MINIMIZED : ::IsZoomed(m_hWnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    if (sizeType == now) return;
    // The reported type picks the command. The minimising one does not activate, so following the
    // display does not move the activation.
    int cmd = SW_SHOWNORMAL;
    if (sizeType == SIZE_MINIMIZED) cmd = SW_SHOWMINNOACTIVE;
    if (sizeType == SIZE_MAXIMIZED) cmd = SW_MAXIMIZE;
    // The rectangle the record gives the state is not pushed back to the display: the window
    // system placed the window already, and its geometry is reported after this.
    m_bFollowingDisplay = true;
    ::ShowWindow(m_hWnd, cmd);
    m_bFollowingDisplay = false;
}

void SHostWnd::OnPreeditReported() {
    SStringW text;
    int cursor = 0;
    // False when there is no composition state to take, for instance because an earlier message
    // took it.
    if (m_presenter == nullptr || !m_presenter->TakePreedit(&text, &cursor)) return;
    SWindow* w = SWindow::GetWindowFromSwnd(m_focus);
    if (w == nullptr || w->IsDisabled(TRUE)) return;
    // The text is a local of this call, so a widget that needs it later has to copy it.
    w->SSendMessage(UM_IMEPREEDIT, static_cast<WPARAM>(cursor), reinterpret_cast<LPARAM>(&text));
}

void SHostWnd::SetImeState(SWND swnd, BOOL bOn, const CRect& rcCaret) {
    // Only the focused widget may change the input method; a late call from one that has lost the
    // focus would switch it off for its successor.
    if (swnd != m_focus) return;
    m_bImeOn = bOn != FALSE;
    if (m_presenter != nullptr) m_presenter->OnHostIme(bOn, rcCaret);
}

void SHostWnd::UpdateLayout() {
    if (!IsWindow()) return;
    // A scale change asks for a layout: its minimum follows, also when the size stays.
    PushMinSize();
    CRect rc;
    CSimpleWnd::GetClientRect(&rc);
    // With no request pending and the same client size there is nothing to do, so a window that is
    // only moved costs no layout.
    if (!m_bLayoutDirty && rc.Size() == m_szLaidOut) return;
    // Cleared before the widgets move: a request made during the layout sets it again and is not
    // lost.
    m_bLayoutDirty = false;
    m_szLaidOut = rc.Size();
    m_root->Move(rc);
}

// --- mouse ---

SWND SHostWnd::MouseTarget(const CPoint& pt) const { return m_root->SwndFromPoint(pt); }

// Climbs from the widget hit towards the root. A plain text inside a caption gives its press to
// the caption, while a widget that takes clicks stops the climb and keeps it. With neither on the
// way, the widget hit stays the target.
SWND SHostWnd::PressTarget(SWND hit) {
    for (SWindow* w = SWindow::GetWindowFromSwnd(hit); w != nullptr; w = w->GetParent()) {
        if (w->IsClass(L"caption")) return w->GetSwnd();
        if (w->TakesClick()) break;
    }
    return hit;
}

void SHostWnd::SetHover(SWND swnd, const CPoint& pt) {
    if (swnd == m_hover) return;
    const SWND old = m_hover;
    // Stored before the messages go out, so a handler that asks for the hover already sees the new
    // widget. Disabled widgets get neither message.
    m_hover = swnd;
    if (SWindow* w = SWindow::GetWindowFromSwnd(old); w != nullptr && !w->IsDisabled(TRUE)) {
        w->SSendMessage(WM_MOUSELEAVE);
    }
    SWindow* w = SWindow::GetWindowFromSwnd(swnd);
    if (w != nullptr && !w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    // The hover handlers may have changed the tree: UpdateHoverTip looks the widget up again.
    UpdateHoverTip(true);
}

void SHostWnd::UpdateHoverTip(bool bNewTool) {
    if (m_pTipCtrl == nullptr) return;
    const SWindow* w = SWindow::GetWindowFromSwnd(m_hover);
    SStringW text;
    CRect rc;
    const SWND tipOwner = w != nullptr ? w->GetHoverTip(&text, &rc) : 0;
    if (tipOwner == 0) text.Empty();
    // On a plain move, an unchanged text and owner leave the tip alone; a new hover widget always
    // passes on, even with the same text.
    if (!bNewTool && text == m_hoverTipText && tipOwner == m_hoverTipOwner) return;
    m_hoverTipText = text;
    m_hoverTipOwner = tipOwner;
    if (tipOwner != 0) {
        // w cannot be null here, because an owner other than 0 comes only from a widget that was
        // found.
        m_pTipCtrl->UpdateTip(TIPID{tipOwner, 0}, rc, text, w->GetScale());
    } else {
        m_pTipCtrl->ClearTip();
    }
}

void SHostWnd::RelayMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A capture widget that was destroyed must not swallow all later input.
    if (m_capture != 0 && SWindow::GetWindowFromSwnd(m_capture) == nullptr) m_capture = 0;
    if (m_pTipCtrl != nullptr) {
        const MSG m{m_hWnd, msg, wParam, lParam, GetTickCount(), POINT{pt.x, pt.y}};
        m_pTipCtrl->RelayEvent(&m);
    }
    // A press may come with no motion before it (a compositor's pointer entering the window
    // with the press): the hover goes to the press's own point, so nothing hovered earlier
    // stays hovered, shows its cursor or acts. The widgets get no move they did not see.
    const bool press = IsPress(msg);
    if (msg == WM_MOUSEMOVE || press) {
        SWND hover = MouseTarget(pt);
        if (m_capture != 0) {
            const SWindow* cap = SWindow::GetWindowFromSwnd(m_capture);
            // While a widget holds the mouse, no other can be hovered. With the pointer outside
            // its rectangle nothing is, so a pressed widget gets WM_MOUSELEAVE when the pointer is
            // dragged off it and WM_MOUSEHOVER when it returns.
            hover = cap != nullptr && cap->GetWindowRect().PtInRect(pt) ? m_capture : 0;
        }
        SetHover(hover, pt);
    }
    SendMouseToWidget(msg, wParam, lParam, pt);
    if (msg != WM_MOUSEMOVE && !press) return;
    // After the widget saw the message: a list knows then which row widget is under the pointer.
    UpdateCursor();
    // A widget may change its tip as the pointer moves over it (a list's items).
    if (msg == WM_MOUSEMOVE) UpdateHoverTip(false);
}

void SHostWnd::SendMouseToWidget(UINT msg, WPARAM wParam, LPARAM lParam, const CPoint& pt) {
    SWND target = m_capture != 0 ? m_capture : MouseTarget(pt);
    // The caption rule is for the left button. Other buttons, and all input during a capture, keep
    // their target.
    if (m_capture == 0 && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)) target = PressTarget(target);
    SWindow* w = SWindow::GetWindowFromSwnd(target);
    if (w == nullptr || w->IsDisabled(TRUE)) return;
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK) SetFocusCues(false);
    // The focus moves before the press is delivered, so the widget handles it as the focused one.
    // A widget that cannot take the focus leaves it where it was.
    if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && w->IsFocusable()) {
        OnSetSwndFocus(target);
        // Looked up again, because the focus handlers may have destroyed the widget.
        w = SWindow::GetWindowFromSwnd(target);
        if (w == nullptr) return;
    }
    w->SSendMessage(msg, wParam, lParam);
}

// --- keyboard ---

WORD SHostWnd::ModifierState() const {
    return static_cast<WORD>((m_bShift ? SAccelerator::kShift : 0) | (m_bCtrl ? SAccelerator::kCtrl : 0) |
                             (m_bAlt ? SAccelerator::kAlt : 0));
}

void SHostWnd::OnKey(UINT msg, WPARAM wParam, LPARAM lParam) {
    const UINT vk = static_cast<UINT>(wParam);
    const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    // WM_CHAR carries a character, not a key code: Ctrl+P arrives as 0x10, which is also VK_SHIFT,
    // and would be taken for a held Shift key.
    if (msg != WM_CHAR) {
        if (vk == VK_SHIFT) m_bShift = down;
        if (vk == VK_CONTROL) m_bCtrl = down;
        if (vk == VK_MENU) m_bAlt = down;
    }
    // A key used here does not reach the widget as a press, though its release still does.
    if (down && OnHostKeyDown(vk)) return;
    SWindow* w = SWindow::GetWindowFromSwnd(m_focus);
    if (w == nullptr || w->IsDisabled(TRUE)) return;
    // Keys pressed with Alt arrive as system keys; widgets get them as ordinary ones and need only
    // one set of handlers.
    const UINT toWidget = msg == WM_SYSKEYDOWN ? WM_KEYDOWN : msg == WM_SYSKEYUP ? WM_KEYUP : msg;
    w->SSendMessage(toWidget, wParam, lParam);
}

BOOL SHostWnd::OnHostKeyDown(UINT vKey) {
    const SAccelerator pressed(vKey, ModifierState());
    // Newest registration first; over a copy, since a target may unregister.
    const auto accels = m_accels;
    for (auto it = accels.rbegin(); it != accels.rend(); ++it) {
        // A target that returns FALSE passes the key on to the one registered before it, and in
        // the end to the Tab handling or the focused widget.
        if (it->first == pressed && it->second->OnAcceleratorPressed(pressed)) return TRUE;
    }
    if (vKey != VK_TAB) return FALSE;
    const SWindow* w = SWindow::GetWindowFromSwnd(m_focus);
    // A widget that wants Tab for itself gets it through OnKey, and the focus stays.
    if (w != nullptr && (w->OnGetDlgCode() & SC_WANTTAB) != 0) return FALSE;
    SetFocusCues(true);
    FocusNext(m_bShift);
    return TRUE;
}

void SHostWnd::SetFocusCues(bool shown) {
    if (shown == m_bFocusCues) return;
    m_bFocusCues = shown;
    // Only the focused widget is redrawn, as it is the one that shows the cue.
    if (SWindow* w = SWindow::GetWindowFromSwnd(m_focus)) w->Invalidate();
}

void SHostWnd::RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) {
    if (!accel.IsValid() || target == nullptr) return;
    const auto entry = std::make_pair(accel, target);
    // The same pair is stored once. Registering it again does not move it to the end, so it gains
    // no precedence.
    if (std::find(m_accels.begin(), m_accels.end(), entry) == m_accels.end()) m_accels.push_back(entry);
}

void SHostWnd::UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) {
    m_accels.erase(std::remove(m_accels.begin(), m_accels.end(), std::make_pair(accel, target)), m_accels.end());
}

namespace {

// Visits a widget before its children, so the Tab order is the order of the tree. A hidden or
// disabled widget drops out with everything below it; children are numbered from 1.
void CollectFocusable(SWindow* w, std::vector<SWND>* out) {
    if (!w->IsVisible() || w->IsDisabled()) return;
    if (w->IsFocusable()) out->push_back(w->GetSwnd());
    for (int i = 1; i <= w->GetChildrenCount(); ++i) CollectFocusable(w->GetChild(i), out);
}

}  // namespace

void SHostWnd::FocusNext(bool bBackward) {
    std::vector<SWND> order;
    CollectFocusable(m_root.get(), &order);
    if (order.empty()) return;
    const auto it = std::find(order.begin(), order.end(), m_focus);
    size_t next = 0;
    // Nothing is focused, or the focused widget is now hidden or disabled: start at the first
    // widget, or at the last when going backwards.
    if (it == order.end()) {
        next = bBackward ? order.size() - 1 : 0;
    } else {
        const size_t at = static_cast<size_t>(it - order.begin());
        // The size is added before 1 is taken away, so the unsigned value cannot fall below zero.
        // With 3 widgets, backwards from 0 gives (0 + 3 - 1) % 3 = 2.
        next = bBackward ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    }
    OnSetSwndFocus(order[next]);
}

// --- ISwndContainer ---

BOOL SHostWnd::OnFireEvent(EventArgs& evt) { return _HandleEvent(&evt); }

void SHostWnd::OnSetSwndFocus(SWND swnd) {
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    m_focus = swnd;
    // The input method was on for the old widget. It goes off before the new one gets WM_SETFOCUS,
    // where it may switch it on again through SetImeState.
    if (m_bImeOn) {
        m_bImeOn = false;
        if (m_presenter != nullptr) m_presenter->OnHostIme(FALSE, CRect());
    }
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_KILLFOCUS, static_cast<WPARAM>(swnd));
    if (m_focus != swnd) return;  // the old widget moved the focus on
    if (SWindow* w = SWindow::GetWindowFromSwnd(swnd)) w->SSendMessage(WM_SETFOCUS, static_cast<WPARAM>(old));
}

SWND SHostWnd::OnSetSwndCapture(SWND swnd) {
    // The earlier holder is replaced without a message; the caller gets its id back.
    const SWND old = m_capture;
    m_capture = swnd;
    // The window holds the mouse while a widget does: on a display, a pointer grab.
    if (swnd != 0 && IsWindow() && ::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
    return old;
}

BOOL SHostWnd::OnReleaseSwndCapture() {
    const SWND old = m_capture;
    m_capture = 0;
    // Cleared first: the WM_CAPTURECHANGED this sends back finds nothing left to release.
    if (IsWindow() && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Sent when the capture is fully gone, so the handler sees the mouse as free and may take it
    // again.
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_CAPTURECHANGED);
    UpdateCursor();
    return TRUE;
}

void SHostWnd::UpdateCursor() {
    // The widget holding the mouse decides the cursor even when the pointer is over another.
    // Without a usable widget or a known name it is the arrow.
    const SWindow* w = SWindow::GetWindowFromSwnd(m_capture != 0 ? m_capture : m_hover);
    LPCWSTR id = nullptr;
    if (w != nullptr && !w->IsDisabled(TRUE)) id = CursorIdFromName(w->GetPointerCursorName());
    const HCURSOR cursor = ::LoadCursorW(nullptr, id != nullptr ? id : IDC_ARROW);
    if (cursor == m_cursor) return;
    m_cursor = cursor;
    if (m_presenter != nullptr) m_presenter->OnHostCursor(cursor);
}

BOOL SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
    if (handler == nullptr || std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) return FALSE;
    m_timeline.push_back(handler);
    // One timer drives all handlers: the first one starts it and the last one to leave stops it.
    if (m_timeline.size() == 1 && IsWindow()) SetTimer(kTimelineTimerId, kTimelineIntervalMs);
    return TRUE;
}

BOOL SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
    const auto it = std::find(m_timeline.begin(), m_timeline.end(), handler);
    if (it == m_timeline.end()) return FALSE;
    m_timeline.erase(it);
    if (m_timeline.empty() && IsWindow()) KillTimer(kTimelineTimerId);
    return TRUE;
}

BOOL SHostWnd::SetSwndTimer(SWND swnd, char id, UINT elapseMs) {
    if (!IsWindow()) return FALSE;
    UINT_PTR kitId = 0;
    for (const auto& t : m_swndTimers) {
        // A pair already in use keeps its native id, so setting it again changes the interval of
        // the one timer: 100 ms and then 50 ms leaves a single timer of 50 ms.
        if (t.second.swnd == swnd && t.second.id == id) kitId = t.first;
    }
    // Ids count upwards and are not given out again, so a late WM_TIMER of a stopped timer cannot
    // reach another widget's entry.
    if (kitId == 0) kitId = m_nextTimerId++;
    if (SetTimer(kitId, elapseMs) == 0) {
        // The failed id must not stay in the table as if its timer were running.
        m_swndTimers.erase(kitId);
        return FALSE;
    }
    m_swndTimers[kitId] = SwndTimer{swnd, id};
    return TRUE;
}

BOOL SHostWnd::KillSwndTimer(SWND swnd, char id) {
    for (auto it = m_swndTimers.begin(); it != m_swndTimers.end(); ++it) {
        if (it->second.swnd != swnd || it->second.id != id) continue;
        KillTimer(it->first);
        m_swndTimers.erase(it);
        return TRUE;
    }
    return FALSE;
}

void SHostWnd::OnKitTimer(UINT_PTR id) {
    if (id == kTimelineTimerId) {
        // A handler may register or unregister others during the frame. The loop runs over a copy,
        // and the search in the live list skips those that have left since.
        const std::vector<ITimelineHandler*> handlers = m_timeline;
        for (ITimelineHandler* h : handlers) {
            if (std::find(m_timeline.begin(), m_timeline.end(), h) != m_timeline.end()) h->OnNextFrame();
        }
        if (m_timeline.empty() && IsWindow()) KillTimer(kTimelineTimerId);
        return;
    }
    const auto it = m_swndTimers.find(id);
    SWindow* w = it != m_swndTimers.end() ? SWindow::GetWindowFromSwnd(it->second.swnd) : nullptr;
    if (w == nullptr) {
        // Its widget is gone (or the id is stale): stop it.
        KillTimer(id);
        if (it != m_swndTimers.end()) m_swndTimers.erase(it);
        return;
    }
    // The cast through unsigned char keeps a negative id small: -1 arrives as 255, not as a
    // sign-extended value.
    w->SSendMessage(UM_SWNDTIMER, static_cast<WPARAM>(static_cast<unsigned char>(it->second.id)));
}

void SHostWnd::OnInvalidateRect(const CRect& rc) {
    if (rc.IsRectEmpty()) return;
    if (m_rcPaintDirty.IsRectEmpty()) {
        m_rcPaintDirty = rc;
    } else {
        // The dirty area is kept as one rectangle around all requests: (0,0,10,10) and
        // (20,20,30,30) become (0,0,30,30), which also repaints the space between.
        m_rcPaintDirty = CRect(std::min(m_rcPaintDirty.left, rc.left), std::min(m_rcPaintDirty.top, rc.top),
                               std::max(m_rcPaintDirty.right, rc.right), std::max(m_rcPaintDirty.bottom, rc.bottom));
    }
    if (IsWindow()) ::InvalidateRect(m_hWnd, &rc, FALSE);
    if (m_presenter != nullptr) m_presenter->OnInvalidate(rc);
}

// --- painting ---

void SHostWnd::InvalidateAll() {
    CRect rc;
    CSimpleWnd::GetClientRect(&rc);
    OnInvalidateRect(rc);
}

// Brings the picture up to date and returns it. The surface stays owned by m_backBuffer, so the
// pointer holds only until a later call replaces the buffer for a new size.
cairo_surface_t* SHostWnd::RenderBackBuffer() {
    if (!IsWindow()) return nullptr;
    // The layout comes before the dirty area is read, so that what it invalidates is painted in
    // this same pass.
    UpdateLayout();
    CRect rcClient;
    CSimpleWnd::GetClientRect(&rcClient);
    if (rcClient.IsRectEmpty()) return nullptr;
    CRect rcDirty = m_rcPaintDirty;
    if (m_backBuffer == nullptr || cairo_image_surface_get_width(m_backBuffer.get()) != rcClient.Width() ||
        cairo_image_surface_get_height(m_backBuffer.get()) != rcClient.Height()) {
        m_backBuffer = SBitmap::Create(rcClient.Width(), rcClient.Height());
        if (m_backBuffer == nullptr) return nullptr;
        // A new buffer has no earlier picture to build on, so the whole client area is painted,
        // whatever was marked.
        rcDirty = rcClient;
    }
    // Cleared before the widgets paint: an area invalidated during painting is kept for the next
    // pass.
    m_rcPaintDirty = CRect();
    // Nothing inside the client area has changed, so the buffer is returned as it is.
    if (!rcDirty.IntersectRect(rcDirty, rcClient)) return m_backBuffer.get();
    const SApplication* app = App();
    SRenderTarget rt(m_backBuffer.get(), app != nullptr ? &app->GetTextMeasurer() : nullptr);
    rt.PushClipRect(rcDirty);
    if (IsTranslucent()) {
        // Layered: what no widget paints stays transparent.
        cairo_t* cr = rt.GetCairo();
        // The saved state brings the normal operator back, or the widgets' own drawing would erase
        // as well.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        // The light theme's window colour under everything.
        rt.FillRect(rcDirty, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    }
    m_root->PaintTree(rt, rcDirty);
    rt.PopClip();
    // Cairo has to finish its pending drawing before anyone reads the pixels directly.
    cairo_surface_flush(m_backBuffer.get());
    return m_backBuffer.get();
}

void SHostWnd::PaintNow() {
    if (RenderBackBuffer() != nullptr && m_presenter != nullptr) m_presenter->OnHostPaintNow();
}

bool SHostWnd::SaveToPng(const SStringW& path, std::string* error) {
    // A pending paint is handled first; RenderBackBuffer then adds whatever is still dirty.
    if (IsWindow()) ::UpdateWindow(m_hWnd);
    cairo_surface_t* s = RenderBackBuffer();
    if (s == nullptr) {
        if (error != nullptr) *error = "the host has no client area";
        return false;
    }
    return SBitmap::SaveToPng(s, path, error);
}

void SHostWnd::RequestFullRelayout() {
    m_root->MarkLayoutDirtyDeep();
    OnRelayoutRequested();
}

void SHostWnd::OnRelayoutRequested() {
    m_bLayoutDirty = true;
    // One message serves all requests made until it is handled. Without a window the flag alone
    // remains, and OnCreate does the layout.
    if (m_bRelayoutPosted || !IsWindow()) return;
    // A failed post leaves the flag false, so the next request tries again.
    m_bRelayoutPosted = PostMessage(UM_HOST_RELAYOUT) != FALSE;
}

SMessageLoop* SHostWnd::GetMsgLoop() {
    SApplication* app = App();
    return app != nullptr ? app->GetMsgLoop() : nullptr;
}

// --- drop targets ---

BOOL SHostWnd::RegisterDragDrop(SWND swnd, IDropTarget* pDropTarget) {
    if (swnd == 0 || pDropTarget == nullptr) return FALSE;
    // Referenced before the old one goes: registering the same target again keeps it alive.
    pDropTarget->AddRef();
    // The table holds one reference for each entry. A new widget id gets an empty slot here, so
    // there is nothing to release.
    IDropTarget*& slot = m_dropTargets[swnd];
    if (slot != nullptr) slot->Release();
    slot = pDropTarget;
    return TRUE;
}

BOOL SHostWnd::UnregisterDragDrop(SWND swnd) {
    const auto it = m_dropTargets.find(swnd);
    if (it == m_dropTargets.end()) return FALSE;
    IDropTarget* target = it->second;
    // The entry goes before the reference, so code run by a final Release does not find a dead
    // target in the table.
    m_dropTargets.erase(it);
    target->Release();
    return TRUE;
}

// The pointer is returned without a reference of its own; a caller that keeps it beyond the
// registration must add one.
IDropTarget* SHostWnd::GetDropTarget(SWND swnd) const {
    const auto it = m_dropTargets.find(swnd);
    return it == m_dropTargets.end() ? nullptr : it->second;
}

void SHostWnd::ReleaseDropTargets() {
    // Emptied first: a final Release may run code that looks at the registry.
    std::map<SWND, IDropTarget*> targets;
    targets.swap(m_dropTargets);
    for (const auto& entry : targets) entry.second->Release();
}

}  // namespace SOUI
