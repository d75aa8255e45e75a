#include "SWkeWebkit.h"

#include <map>

#include "EventWkeNotify.h"
#include "ProgramFolders.h"
#include "SAttrNames.h"
#include "SNamedColor.h"
#include "ScreenScalePercent.h"
#include "SystemInfo.h"

namespace SOUI {

namespace {

const wkeFunctionTable*& EngineSlot() {
    static const wkeFunctionTable* table = nullptr;
    return table;
}

// Every living view and the widget that made it; lives until the process ends.
std::map<wkeWebView, SWkeWebkit*>& ViewMap() {
    static std::map<wkeWebView, SWkeWebkit*> views;
    return views;
}

// The keys' repeat and extended bits of a key message, as the engine takes them.
constexpr UINT kKeyFlagsMask = WKE_REPEAT | WKE_EXTENDED;
// Button and modifier bits of a mouse message's wParam.
constexpr UINT kMouseFlagsMask = 0x1F;

bool IsFileUrl(const SStringW& url) { return url.GetLength() >= 8 && url.Left(8).CompareNoCase(L"file:///") == 0; }

void AppendPart(std::wstring& path, const std::wstring& part) {
    if (!path.empty() && path.back() != L'/' && path.back() != L'\\') path += L'/';
    path += part;
}

// Cookies and local storage of every view: <application data>/<data folder>/cookie.dat. The
// engine makes the folder 0700 and the file 0600. Empty when application data is unknown, so
// nothing lands in the working folder.
std::wstring CookieFilePath() {
    std::wstring path = GetProgramDataDir();
    if (path.empty()) return path;
    AppendPart(path, kDataFolderName);
    AppendPart(path, L"cookie.dat");
    return path;
}

// COLORREF order (0xAABBGGRR) to ARGB (0xAARRGGBB).
unsigned int ArgbOf(COLORREF color) {
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

SWkeWebkit* WidgetOf(void* param) { return static_cast<SWkeWebkit*>(param); }

}  // namespace

SWkeWebkit::SWkeWebkit() { m_evtSet.AddEvent(EventWkeNotify::EventID, EventWkeNotify::EventName()); }

SWkeWebkit::~SWkeWebkit() { DestroyView(); }

void SWkeWebkit::SetEngine(const wkeFunctionTable* table) { EngineSlot() = table; }

const wkeFunctionTable* SWkeWebkit::GetEngine() { return EngineSlot(); }

SWkeWebkit* SWkeWebkit::FromWebView(wkeWebView view) {
    const auto it = ViewMap().find(view);
    return it != ViewMap().end() ? it->second : nullptr;
}

// --- attributes ---

HRESULT SWkeWebkit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"url") {
        if (m_bChangeLoad && value == m_url) return S_OK;
        m_url = value;
        LoadUrl();
        return S_OK;
    }
    if (name == L"url_changeload") {
        int on = 0;
        if (!ParseInt(value, &on)) return E_FAIL;
        m_bChangeLoad = on != 0;
        return S_OK;
    }
    if (name == L"corner") {
        int corner = 0;
        if (!ParseInt(value, &corner)) return E_FAIL;
        m_corner = corner;
        SStringW round;
        round.Format(L"%d,%d", corner, corner);
        return SWindow::SetAttribute(L"round", round, bLoading);
    }
    if (name == L"caption_height") {
        SLayoutSize height;
        if (!height.Parse(value)) return E_FAIL;
        m_captionHeight = height;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// --- creation and destruction ---

int SWkeWebkit::OnCreate() {
    const wkeFunctionTable* wke = GetEngine();
    if (wke == nullptr || wke->wkeCreateWebView == nullptr) return -1;
    m_view = wke->wkeCreateWebView();
    if (m_view == nullptr) return -1;
    m_wke = wke;
    wke->wkeSetTransparent(m_view, true);
    ViewMap()[m_view] = this;
    wke->wkeSetNavigationToNewWindowEnable(m_view, false);
    wke->wkeOnLoadUrlFail(m_view, OnLoadUrlFail, this);
    wke->wkeOnLoadingFinish(m_view, OnLoadingFinish, this);
    wke->wkeOnCreateView(m_view, OnCreateView, this);
    wke->wkeOnPaintUpdated(m_view, OnPaintUpdated, this);
    wke->wkeOnLoadUrlBegin(m_view, OnLoadUrlBegin, this);
    wke->wkeOnLoadUrlEnd(m_view, OnLoadUrlEnd, this);
    wke->wkeOnURLChanged(m_view, OnURLChanged, this);
    const std::wstring cookies = CookieFilePath();
    if (!cookies.empty()) {
        wke->wkeSetCookieJarFullPath(m_view, cookies.c_str());
        wke->wkeSetLocalStorageFullPath(m_view, cookies.c_str());
    }
    COLORREF background = CR_INVALID;
    GetColorAttr(L"colorbkgnd", &background);
    const wkeViewSettings settings{0, ArgbOf(background)};
    wke->wkeSetViewSettings(m_view, &settings);
    PlaceView();
    LoadUrl();
    SetAttribute(L"focusable", L"1");
    return 0;
}

void SWkeWebkit::DestroyView() {
    if (m_view != nullptr) {
        ViewMap().erase(m_view);
        m_wke->wkeSetHandle(m_view, nullptr);
        m_wke->wkeDestroyWebView(m_view);
        m_view = nullptr;
        m_attachedHwnd = nullptr;
    }
    StopFrames();
    m_bWaiting = false;
}

// --- loading and its time-out ---

void SWkeWebkit::LoadUrl() {
    // An empty url has no page: loading it would only report a failure nobody caused.
    if (m_view == nullptr || m_url.IsEmpty()) return;
    if (!IsFileUrl(m_url) && m_bWatch) {
        m_bWaiting = true;
        m_bTimedOut = false;
        m_ticks = 0;
        StartFrames();
    }
    m_bFailureReported = false;
    m_wke->wkeLoadURLW(m_view, m_url.c_str());
}

void SWkeWebkit::SetWatchEnabled(bool enabled) {
    m_bWatch = enabled;
    if (!enabled) StopTiming();
}

void SWkeWebkit::StopTiming() {
    m_ticks = 0;
    m_bWaiting = false;
    StopFrames();
}

// The host's frames run only while a load is timed: a 10 ms timer that serves nothing would
// wake the program a hundred times a second.
void SWkeWebkit::StartFrames() {
    if (m_timelineHost != nullptr) return;
    if (ISwndContainer* c = GetContainer(); c != nullptr && c->RegisterTimelineHandler(this)) m_timelineHost = c;
}

void SWkeWebkit::StopFrames() {
    if (m_timelineHost == nullptr) return;
    m_timelineHost->UnregisterTimelineHandler(this);
    m_timelineHost = nullptr;
}

void SWkeWebkit::OnNextFrame() {
    PlaceView();
    if (m_view == nullptr || !m_bWaiting || m_url.IsEmpty()) return;
    ++m_ticks;
    if (m_ticks * kFrameMs < kLoadTimeoutMs) return;
    m_bTimedOut = true;
    m_bFailureReported = true;
    StopTiming();
    m_wke->wkeStopLoading(m_view);
    PostLoadState(kLoadTimedOut);
    FireNotify(7);
}

HWND SWkeWebkit::HostHwnd() const {
    const ISwndContainer* c = GetContainer();
    return c != nullptr ? c->GetHostHwnd() : nullptr;
}

void SWkeWebkit::PostLoadState(int state) {
    // A null window would be this thread's own queue.
    const HWND host = HostHwnd();
    if (host == nullptr) return;
    ::PostMessageW(host, kMsgLoadState, static_cast<WPARAM>(static_cast<LONG_PTR>(state)), reinterpret_cast<LPARAM>(this));
}

void SWkeWebkit::FireNotify(int code) {
    EventWkeNotify evt(this);
    evt.code = code;
    FireEvent(evt);
}

// --- engine callbacks (FireNotify last: a subscriber may destroy the widget) ---

void SWkeWebkit::OnLoadUrlFail(wkeWebView /*view*/, void* param, const wchar_t* /*url*/) {
    SWkeWebkit* self = WidgetOf(param);
    if (self->m_bTimedOut) {
        self->m_bTimedOut = false;
        return;
    }
    self->StopTiming();
    self->m_bFailureReported = true;
    self->PostLoadState(kLoadFailed);
    self->FireNotify(2);
}

void SWkeWebkit::OnLoadingFinish(wkeWebView view, void* param, const wchar_t* /*url*/, wkeLoadingResult /*result*/,
                                 const wchar_t* /*failedReason*/) {
    SWkeWebkit* self = WidgetOf(param);
    if (self->m_bTimedOut) {
        self->m_bTimedOut = false;
        return;
    }
    self->StopTiming();
    const bool reported = self->m_bFailureReported;
    self->m_bFailureReported = false;
    if (self->m_wke->wkeIsLoadingSucceeded(view)) {
        self->PostLoadState(kLoaded);
        self->FireNotify(1);
        return;
    }
    // An unsuccessful end is a failure; the owner must not wait for an outcome that never comes.
    if (reported) return;
    self->PostLoadState(kLoadFailed);
    self->FireNotify(2);
}

wkeWebView SWkeWebkit::OnCreateView(wkeWebView /*view*/, void* param, wkeNavigationType /*type*/,
                                    const wchar_t* /*url*/) {
    SWkeWebkit* self = WidgetOf(param);
    const wkeWebView own = self->m_view;
    self->FireNotify(0);
    return own;
}

void SWkeWebkit::OnPaintUpdated(wkeWebView /*view*/, void* param, int /*x*/, int /*y*/, int /*cx*/, int /*cy*/) {
    SWkeWebkit* self = WidgetOf(param);
    self->Invalidate();
    self->FireNotify(5);
}

bool SWkeWebkit::OnLoadUrlBegin(wkeWebView /*view*/, void* param, const char* /*url*/, wkeNetJob /*job*/) {
    WidgetOf(param)->FireNotify(3);
    return false;
}

void SWkeWebkit::OnLoadUrlEnd(wkeWebView /*view*/, void* param, const char* /*url*/, wkeNetJob /*job*/) {
    WidgetOf(param)->FireNotify(4);
}

void SWkeWebkit::OnURLChanged(wkeWebView /*view*/, void* param, const wchar_t* /*url*/) {
    WidgetOf(param)->FireNotify(6);
}

// --- geometry ---

double SWkeWebkit::ViewFactor() const { return static_cast<double>(ScreenScalePercent()) / GetScale(); }

CSize SWkeWebkit::GetContentSize() const {
    if (m_view == nullptr) return CSize();
    const double f = ViewFactor();
    return CSize(static_cast<int>(m_wke->wkeContentsWidth(m_view) / f),
                 static_cast<int>(m_wke->wkeContentsHeight(m_view) / f));
}

CSize SWkeWebkit::GetDesiredSize(int /*wid*/, int /*hei*/) { return SizeAroundContent(GetContentSize()); }

CPoint SWkeWebkit::ToView(LPARAM lParam) const {
    const double f = ViewFactor();
    return CPoint(static_cast<int>((GET_X_LPARAM(lParam) - m_rcWindow.left) * f),
                  static_cast<int>((GET_Y_LPARAM(lParam) - m_rcWindow.top) * f));
}

void SWkeWebkit::OnRelayout(const CRect& rcWnd) {
    SWindow::OnRelayout(rcWnd);
    PlaceView();
}

void SWkeWebkit::PlaceView() {
    if (m_view == nullptr) return;
    // The native child is as large as the widget in host pixels; the page scales itself.
    const HWND host = IsVisible(TRUE) && !m_rcWindow.IsRectEmpty() ? HostHwnd() : nullptr;
    // The host's native container may only exist once it is shown: asked again then.
    const bool hostShown = host != nullptr && ::IsWindowVisible(host);
    if (host != m_attachedHwnd || hostShown != m_bHostShown) {
        m_wke->wkeSetHandle(m_view, host);
        m_attachedHwnd = host;
        m_bHostShown = hostShown;
        m_rcPlaced = CRect();
    }
    if (host == nullptr || m_rcWindow == m_rcPlaced) return;
    m_rcPlaced = m_rcWindow;
    m_wke->wkeSetHandleOffset(m_view, m_rcWindow.left, m_rcWindow.top);
    m_wke->wkeResize(m_view, m_rcWindow.Width(), m_rcWindow.Height());
    // The native view would take the band's presses before they reach OnMouse.
    m_wke->wkeSetCaptionHeight(m_view, m_captionHeight.toPixelSize(GetScale()));
}

// --- messages ---

BOOL SWkeWebkit::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    lResult = 0;
    if (msg == WM_CREATE) {
        lResult = OnCreate();
        return TRUE;
    }
    if (m_view == nullptr) return SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
    if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) return OnMouse(msg, wParam, lParam) ? TRUE : FALSE;
    switch (msg) {
    case WM_MOUSELEAVE:
        m_wke->wkeMouseEvent(m_view, WM_MOUSELEAVE, 0, 0, 0);
        break;
    case WM_MOUSEWHEEL: {
        const CPoint pt = ToView(lParam);
        if (m_wke->wkeFireMouseWheelEvent(m_view, pt.x, pt.y, GET_WHEEL_DELTA_WPARAM(wParam),
                                          static_cast<UINT>(LOWORD(wParam)) & kMouseFlagsMask)) {
            return TRUE;
        }
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (OnKey(msg, wParam, lParam)) return TRUE;
        break;
    case WM_SETFOCUS: {
        const BOOL handled = SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
        if (m_view != nullptr) m_wke->wkeSetFocus(m_view);
        return handled;
    }
    case WM_KILLFOCUS:
        m_wke->wkeKillFocus(m_view);
        break;
    case WM_SHOWWINDOW:
        // Shown or hidden, by itself, a parent or the host: the native child follows.
        PlaceView();
        break;
    default:
        break;
    }
    return SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
}

bool SWkeWebkit::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt = ToView(lParam);
    const UINT flags = static_cast<UINT>(wParam) & kMouseFlagsMask;
    switch (msg) {
    case WM_LBUTTONDOWN:
        m_bDragging = false;
        if (pt.y <= m_captionHeight.toPixelSize(GetScale())) {
            // The band moves the host. The move runs after this returns here, so the release
            // that ends it may still come: it is swallowed.
            m_bDragging = true;
            m_wke->wkeFireMouseEvent(m_view, msg, pt.x, pt.y, flags);
            // The press's own point anchors the move: on a busy machine the pointer has gone on
            // before this runs, and the window would stay behind it.
            if (const HWND host = HostHwnd()) {
                POINT press{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                const LPARAM at = ::ClientToScreen(host, &press) ? MAKELPARAM(press.x, press.y) : 0;
                ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, at);
            }
            SetFocus();
            return true;
        }
        SetFocus();
        SetCapture();
        break;
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        m_bDragging = false;
        SetFocus();
        SetCapture();
        break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        if (m_bDragging) {
            m_bDragging = false;
            return true;
        }
        ReleaseCapture();
        break;
    default:
        break;
    }
    m_wke->wkeFireMouseEvent(m_view, msg, pt.x, pt.y, flags);
    return true;
}

bool SWkeWebkit::OnKey(UINT msg, WPARAM wParam, LPARAM lParam) {
    const UINT code = static_cast<UINT>(wParam);
    const UINT flags = HIWORD(static_cast<ULONG_PTR>(lParam)) & kKeyFlagsMask;
    if (msg == WM_KEYDOWN) return m_wke->wkeFireKeyDownEvent(m_view, code, flags, false);
    if (msg == WM_KEYUP) return m_wke->wkeFireKeyUpEvent(m_view, code, flags, false);
    return m_wke->wkeFireKeyPressEvent(m_view, code, flags, false);
}

}  // namespace SOUI
