#pragma once
// One engine view: a WebKitWebView (made at the first call that needs it, so storage paths set
// after wkeCreateWebView still choose its context), its callbacks, its place among a host's
// native children, and the last picture of its page. Owned by CWkeEngine; UI thread only.

#include <cairo.h>

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "wke.h"

class CWkeEngine;

class CWkeWebView {
public:
    explicit CWkeWebView(CWkeEngine& engine);
    ~CWkeWebView();
    CWkeWebView(const CWkeWebView&) = delete;
    CWkeWebView& operator=(const CWkeWebView&) = delete;

    wkeWebView Handle() { return reinterpret_cast<wkeWebView>(this); }

    template <class F>
    struct Callback {
        F fn = nullptr;
        void* param = nullptr;
    };
    Callback<wkeLoadUrlFailCallback> onLoadUrlFail;
    Callback<wkeLoadingFinishCallback> onLoadingFinish;
    Callback<wkeCreateViewCallback> onCreateView;
    Callback<wkePaintUpdatedCallback> onPaintUpdated;
    Callback<wkeLoadUrlBeginCallback> onLoadUrlBegin;
    Callback<wkeLoadUrlEndCallback> onLoadUrlEnd;
    Callback<wkeURLChangedCallback> onURLChanged;

    void SetCookieFile(const std::string& file) { m_cookieFile = file; }
    void SetStorageFile(const std::string& file) { m_storageFile = file; }
    void SetTransparent(bool transparent);
    void SetBackground(unsigned int argb);

    // Puts the view among the native children of `hwnd` (null: takes it out).
    void SetHandle(HWND hwnd);
    void SetOffset(int x, int y);
    // The view takes no input in its top `height` pixels: the window under it gets them.
    void SetCaptionHeight(int height);
    void Resize(int width, int height);
    void SetFocus();

    void LoadUrl(const std::wstring& url);
    void StopLoading();
    bool IsLoadingSucceeded() const { return m_succeeded; }
    void RunScript(const std::wstring& script);

    // The picture of the whole page taken when its load last finished; null before.
    cairo_surface_t* Picture() const { return m_picture.get(); }
    int ContentsWidth() const;
    int ContentsHeight() const;

    // Rewrites the script that defines the bound functions, for this page and the next ones.
    void UpdatePageScript();

private:
    struct SurfaceDestroy {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };

    WebKitWebView* View();
    void Place();
    // Takes the view out of its container (it stays alive, ready for another).
    void Detach();
    void TakePicture();
    // Reports the successful load that waited for its picture.
    void ReportPendingFinish();

    static void OnParentDestroyed(GtkWidget* parent, gpointer self);
    static void OnLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* webView, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self);
    static GtkWidget* OnCreate(WebKitWebView* webView, WebKitNavigationAction* action, gpointer self);
    static void OnResourceStarted(WebKitWebView* webView, WebKitWebResource* resource, WebKitURIRequest* request,
                                  gpointer self);
    static void OnResourceEnded(WebKitWebResource* resource, gpointer self);
    static void OnResourceFailed(WebKitWebResource* resource, GError* error, gpointer self);
    static void OnUriChanged(GObject* webView, GParamSpec* spec, gpointer self);
    static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
    static void OnSnapshot(GObject* source, GAsyncResult* result, gpointer self);

    CWkeEngine& m_engine;
    WebKitWebView* m_view = nullptr;  // a reference of ours (sunk at creation)
    GCancellable* m_cancellable = nullptr;
    // A successful load waits for its picture before it is reported.
    bool m_finishPending = false;
    std::wstring m_finishedUrl;
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> m_picture;
    std::string m_cookieFile;
    std::string m_storageFile;
    GtkContainer* m_parent = nullptr;
    gulong m_parentDestroyId = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = -1;
    int m_height = -1;
    int m_captionHeight = 0;
    bool m_transparent = false;
    unsigned int m_background = 0xFFFFFFFF;
    bool m_succeeded = false;
    bool m_failed = false;
    bool m_stopRequested = false;
    // A load replaced by another one failed as cancelled: its end is not reported.
    bool m_replaced = false;
};
