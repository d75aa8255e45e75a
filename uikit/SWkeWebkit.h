#pragma once
// A web page in a widget ("wkeWebkit"): owns one view of the web engine, places it as a native
// child of the host over the widget's rectangle (again whenever it is laid out, shown or
// hidden), times page loads out after 31 s on the host's frames and reports
// the view's progress as EventWkeNotify and, for a load's outcome, as message 1158 posted to
// the host (wParam 0 loaded, -9999 failed, -9998 timed out; lParam the widget).
// Owned by its parent window; UI thread only (the engine calls back on it too).
//
// The engine is reached through its function table, which start-up (or a test) hands over with
// SetEngine before the first widget is created; without one a widget cannot be created.
// The native child paints itself, so the widget draws only its background.

#include "CPoint.h"
#include "CSize.h"
#include "ITimelineHandler.h"
#include "SLayoutSize.h"
#include "SWindow.h"
#include "wke.h"

namespace SOUI {

class SWkeWebkit : public SWindow, public ITimelineHandler {
    SOUI_CLASS_NAME(SWkeWebkit, SWindow, L"wkeWebkit")
public:
    // Posted to the host with a load's outcome.
    static constexpr UINT kMsgLoadState = 1158;
    static constexpr int kLoaded = 0;
    static constexpr int kLoadFailed = -9999;
    static constexpr int kLoadTimedOut = -9998;
    static constexpr int kFrameMs = 10;
    static constexpr int kLoadTimeoutMs = 31000;

    SWkeWebkit();
    ~SWkeWebkit() override;

    // The engine's filled table for every widget made from now on (not owned; it must outlive
    // them). Null: no engine, widgets cannot be created.
    static void SetEngine(const wkeFunctionTable* table);
    static const wkeFunctionTable* GetEngine();
    // The widget that owns `view`; null for a view no living widget made.
    static SWkeWebkit* FromWebView(wkeWebView view);

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    // Loads the stored url into the view; nothing without a view or url. Any url but one
    // beginning with "file:///" starts the load time-out (while the watch is on).
    void LoadUrl();
    // The page's content size in the widget's pixels.
    CSize GetContentSize() const;
    void FireNotify(int code);
    // The load time-out watch: on when created; off stops a running time-out too.
    void SetWatchEnabled(bool enabled);
    bool IsWatchEnabled() const { return m_bWatch; }

    wkeWebView GetWebView() const { return m_view; }
    SStringW GetUrl() const { return m_url; }
    // True while a started load is being timed.
    bool IsWaiting() const { return m_bWaiting; }
    int GetCorner() const { return m_corner; }

    UINT OnGetDlgCode() const override { return SC_WANTALLKEYS; }
    CSize GetDesiredSize(int wid, int hei) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    // --- ITimelineHandler: one frame (10 ms) of the host's timeline ---
    void OnNextFrame() override;

protected:
    void OnDrawContent(SRenderTarget& /*rt*/) override {}
    void OnRelayout(const CRect& rcWnd) override;

private:
    // 0: made; -1: no engine or no view.
    int OnCreate();
    void DestroyView();
    // Puts the native child over the widget while it is shown and hosted, else takes it out.
    void PlaceView();
    // Page pixels per widget pixel.
    double ViewFactor() const;
    CPoint ToView(LPARAM lParam) const;
    HWND HostHwnd() const;
    void PostLoadState(int state);
    void StopTiming();
    void StartFrames();
    void StopFrames();

    bool OnMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    bool OnKey(UINT msg, WPARAM wParam, LPARAM lParam);

    static void OnLoadUrlFail(wkeWebView view, void* param, const wchar_t* url);
    static void OnLoadingFinish(wkeWebView view, void* param, const wchar_t* url, wkeLoadingResult result,
                                const wchar_t* failedReason);
    static wkeWebView OnCreateView(wkeWebView view, void* param, wkeNavigationType type, const wchar_t* url);
    static void OnPaintUpdated(wkeWebView view, void* param, int x, int y, int cx, int cy);
    static bool OnLoadUrlBegin(wkeWebView view, void* param, const char* url, wkeNetJob job);
    static void OnLoadUrlEnd(wkeWebView view, void* param, const char* url, wkeNetJob job);
    static void OnURLChanged(wkeWebView view, void* param, const wchar_t* url);

    const wkeFunctionTable* m_wke = nullptr;  // the table the view was made with
    wkeWebView m_view = nullptr;
    SStringW m_url;
    bool m_bChangeLoad = false;
    int m_corner = 0;
    bool m_bDragging = false;
    SLayoutSize m_captionHeight{40.0f, SLayoutSize::dp};
    long long m_ticks = 0;
    bool m_bWaiting = false;
    bool m_bTimedOut = false;
    // The current load's failure (or time-out) was reported: its unsuccessful finish adds nothing.
    bool m_bFailureReported = false;
    bool m_bWatch = true;

    ISwndContainer* m_timelineHost = nullptr;  // where the frame hook is registered, while timing
    HWND m_attachedHwnd = nullptr;             // the host the native child is in
    bool m_bHostShown = false;                 // ... and whether it was shown then
    CRect m_rcPlaced;
};

}  // namespace SOUI
