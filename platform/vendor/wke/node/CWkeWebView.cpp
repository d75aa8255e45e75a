#include "CWkeWebView.h"

#include <algorithm>

#include "CJsExecState.h"
#include "CWkeEngine.h"
#include "CWkeText.h"

namespace {

// The page's message channel to the bound functions.
constexpr char kHandler[] = "pelloraNative";

GdkRGBA RgbaOf(unsigned int argb) {
    return GdkRGBA{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                   ((argb >> 24) & 0xFF) / 255.0};
}

wkeNavigationType NavigationTypeOf(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WKE_NAVIGATION_TYPE_LINKCLICK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WKE_NAVIGATION_TYPE_BACKFORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WKE_NAVIGATION_TYPE_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WKE_NAVIGATION_TYPE_FORMRESUBMITT;
    default: return WKE_NAVIGATION_TYPE_OTHER;
    }
}

// A page argument as the exec state keeps it.
CJsArg ArgOf(JSCValue* value) {
    if (jsc_value_is_number(value)) return jsc_value_to_double(value);
    if (jsc_value_is_boolean(value)) return static_cast<bool>(jsc_value_to_boolean(value));
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        std::wstring wide = wke::Utf8ToWide(text);
        g_free(text);
        return wide;
    }
    return std::monostate{};
}

std::string UrlText(const std::wstring& url) {
    std::string utf8 = wke::WideToUtf8(url.c_str());
    // An absolute path without a scheme is a local file.
    if (utf8.empty() || utf8[0] != '/') return utf8;
    gchar* uri = g_filename_to_uri(utf8.c_str(), nullptr, nullptr);
    if (uri == nullptr) return utf8;
    std::string fileUrl = uri;
    g_free(uri);
    return fileUrl;
}

struct PictureExtent {
    int cx = 0;
    int cy = 0;
};

// A picture's size in the view's own pixels: its device scale (the screen pixels per view pixel)
// taken away.
PictureExtent PictureSize(cairo_surface_t* picture) {
    if (picture == nullptr) return {};
    double x = 1, y = 1;
    cairo_surface_get_device_scale(picture, &x, &y);
    return {static_cast<int>(cairo_image_surface_get_width(picture) / x + 0.5),
            static_cast<int>(cairo_image_surface_get_height(picture) / y + 0.5)};
}

}  // namespace

CWkeWebView::CWkeWebView(CWkeEngine& engine) : m_engine(engine) {}

CWkeWebView::~CWkeWebView() {
    if (m_cancellable != nullptr) {
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }
    Detach();
    if (m_view == nullptr) return;
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    gtk_widget_destroy(GTK_WIDGET(m_view));
    g_object_unref(m_view);
}

WebKitWebView* CWkeWebView::View() {
    if (m_view != nullptr) return m_view;
    WebKitSettings* settings = webkit_settings_new();
    // Drawn by the CPU: no GL context is needed (nor may exist) on the displays we run on.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebContext* context = m_engine.ContextFor(m_cookieFile, m_storageFile);
    m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                            "user-content-manager", content, "settings", settings,
                                                            nullptr)));
    g_object_unref(content);
    g_object_unref(settings);
    m_cancellable = g_cancellable_new();

    g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                     G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kHandler);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(m_view, "resource-load-started", G_CALLBACK(OnResourceStarted), this);
    g_signal_connect(m_view, "notify::uri", G_CALLBACK(OnUriChanged), this);

    SetTransparent(m_transparent);
    UpdatePageScript();
    Place();
    return m_view;
}

void CWkeWebView::SetTransparent(bool transparent) {
    m_transparent = transparent;
    if (m_view == nullptr) return;
    const GdkRGBA rgba = RgbaOf(m_transparent ? (m_background & 0x00FFFFFF) : m_background);
    webkit_web_view_set_background_color(m_view, &rgba);
}

void CWkeWebView::SetBackground(unsigned int argb) {
    m_background = argb;
    SetTransparent(m_transparent);
}

void CWkeWebView::SetHandle(HWND hwnd) {
    GtkContainer* container = m_engine.ContainerFor(hwnd);
    if (container == m_parent) return;
    Detach();
    m_parent = container;
    if (m_parent != nullptr) {
        // A container that goes (its host window closed) would take the view down with it.
        m_parentDestroyId = g_signal_connect(m_parent, "destroy", G_CALLBACK(OnParentDestroyed), this);
        View();
    }
    Place();
}

void CWkeWebView::Detach() {
    if (m_parent == nullptr) return;
    g_signal_handler_disconnect(m_parent, m_parentDestroyId);
    if (m_view != nullptr && gtk_widget_get_parent(GTK_WIDGET(m_view)) == GTK_WIDGET(m_parent)) {
        gtk_container_remove(m_parent, GTK_WIDGET(m_view));
    }
    m_parent = nullptr;
    m_parentDestroyId = 0;
}

void CWkeWebView::OnParentDestroyed(GtkWidget*, gpointer self) { static_cast<CWkeWebView*>(self)->Detach(); }

void CWkeWebView::SetOffset(int x, int y) {
    m_x = x;
    m_y = y;
    Place();
}

void CWkeWebView::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    Place();
}

void CWkeWebView::SetCaptionHeight(int height) {
    m_captionHeight = std::max(0, height);
    Place();
}

void CWkeWebView::Place() {
    if (m_view == nullptr) return;
    GtkWidget* widget = GTK_WIDGET(m_view);
    gtk_widget_set_size_request(widget, m_width, m_height);
    // The caption band is cut out of the view's input: presses there fall through the native
    // layer to the host's drawing area. GTK keeps the shape across realizes.
    if (m_captionHeight > 0 && m_width > 0 && m_height > 0) {
        const cairo_rectangle_int_t below{0, m_captionHeight, m_width, std::max(0, m_height - m_captionHeight)};
        cairo_region_t* input = cairo_region_create_rectangle(&below);
        gtk_widget_input_shape_combine_region(widget, input);
        cairo_region_destroy(input);
    } else {
        gtk_widget_input_shape_combine_region(widget, nullptr);
    }
    if (m_parent == nullptr) return;
    if (gtk_widget_get_parent(widget) == nullptr) {
        if (GTK_IS_FIXED(m_parent)) {
            gtk_fixed_put(GTK_FIXED(m_parent), widget, m_x, m_y);
        } else {
            gtk_container_add(m_parent, widget);
        }
        gtk_widget_show(widget);
        return;
    }
    if (GTK_IS_FIXED(m_parent)) gtk_fixed_move(GTK_FIXED(m_parent), widget, m_x, m_y);
}

void CWkeWebView::SetFocus() {
    if (m_view != nullptr && m_parent != nullptr) gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void CWkeWebView::LoadUrl(const std::wstring& url) {
    m_stopRequested = false;
    webkit_web_view_load_uri(View(), UrlText(url).c_str());
}

void CWkeWebView::StopLoading() {
    if (m_view == nullptr) return;
    // The stopped load's failure and end are reported: the caller counts on one of them.
    m_stopRequested = true;
    webkit_web_view_stop_loading(m_view);
}

void CWkeWebView::RunScript(const std::wstring& script) {
    const std::string text = wke::WideToUtf8(script.c_str());
    webkit_web_view_evaluate_javascript(View(), text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

int CWkeWebView::ContentsWidth() const { return PictureSize(m_picture.get()).cx; }

int CWkeWebView::ContentsHeight() const { return PictureSize(m_picture.get()).cy; }

void CWkeWebView::UpdatePageScript() {
    if (m_view == nullptr) return;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    webkit_user_content_manager_remove_all_scripts(content);
    if (m_engine.Bindings().Empty()) return;
    const std::string script = m_engine.Bindings().PageScript(kHandler, m_engine.Token());
    // Top frame only: frames of other origins inside a page get no functions.
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
    // The page already shown gets them too (names bound after its load began).
    if (webkit_web_view_get_uri(m_view) != nullptr) {
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void CWkeWebView::TakePicture() {
    webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 m_cancellable, OnSnapshot, this);
}

void CWkeWebView::OnSnapshot(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        // Cancelled means `self` is gone; any other failure still ends the load.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (!cancelled) static_cast<CWkeWebView*>(self)->ReportPendingFinish();
        return;
    }
    auto* view = static_cast<CWkeWebView*>(self);
    // WebKit pictures the page in screen pixels (two per view pixel with GDK_SCALE=2) and does
    // not say so on the surface: the scale is put there, so its size reads in view pixels.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(source));
    if (scale > 1) cairo_surface_set_device_scale(surface, scale, scale);
    view->m_picture.reset(surface);
    const auto& cb = view->onPaintUpdated;
    if (cb.fn != nullptr) cb.fn(view->Handle(), cb.param, 0, 0, view->ContentsWidth(), view->ContentsHeight());
    view->ReportPendingFinish();
}

void CWkeWebView::ReportPendingFinish() {
    if (!m_finishPending) return;
    m_finishPending = false;
    const auto& cb = onLoadingFinish;
    if (cb.fn != nullptr) cb.fn(Handle(), cb.param, m_finishedUrl.c_str(), WKE_LOADING_SUCCEEDED, L"");
}

void CWkeWebView::OnLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        view->m_finishPending = false;
        view->m_failed = false;
        view->m_succeeded = false;
        view->m_replaced = false;
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (view->m_replaced) {
        view->m_replaced = false;
        return;
    }
    view->m_succeeded = !view->m_failed;
    const std::wstring url = wke::Utf8ToWide(webkit_web_view_get_uri(webView));
    if (view->m_succeeded) {
        // A loaded page is reported once its picture is taken, so its content size is known.
        view->m_finishPending = true;
        view->m_finishedUrl = url;
        view->TakePicture();
        return;
    }
    const auto& cb = view->onLoadingFinish;
    if (cb.fn == nullptr) return;
    const wkeLoadingResult result = view->m_succeeded ? WKE_LOADING_SUCCEEDED
                                    : view->m_stopRequested ? WKE_LOADING_CANCELED
                                                            : WKE_LOADING_FAILED;
    cb.fn(view->Handle(), cb.param, url.c_str(), result, L"");
}

gboolean CWkeWebView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    view->m_failed = true;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) && !view->m_stopRequested) {
        // Another load took its place; that one reports.
        view->m_replaced = true;
        return TRUE;
    }
    const std::wstring url = wke::Utf8ToWide(uri);
    const auto& cb = view->onLoadUrlFail;
    if (cb.fn != nullptr) cb.fn(view->Handle(), cb.param, url.c_str());
    // TRUE: no error page of WebKit's own, whose load would end as a success.
    return TRUE;
}

GtkWidget* CWkeWebView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    const auto& cb = view->onCreateView;
    if (cb.fn == nullptr) return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const std::wstring url = wke::Utf8ToWide(uri);
    const wkeWebView answer =
        cb.fn(view->Handle(), cb.param, NavigationTypeOf(webkit_navigation_action_get_navigation_type(action)),
              url.c_str());
    // The page opens in the answered view; no window of WebKit's own is ever made.
    if (CWkeWebView* target = view->m_engine.Find(answer); target != nullptr && uri != nullptr) {
        target->m_stopRequested = false;
        webkit_web_view_load_uri(target->View(), uri);
    }
    return nullptr;
}

void CWkeWebView::OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                    gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    g_signal_connect(resource, "finished", G_CALLBACK(OnResourceEnded), self);
    g_signal_connect(resource, "failed", G_CALLBACK(OnResourceFailed), self);
    const auto& cb = view->onLoadUrlBegin;
    // WebKit cannot hand a request over at this point: an answer of true changes nothing.
    if (cb.fn != nullptr) cb.fn(view->Handle(), cb.param, webkit_uri_request_get_uri(request), resource);
}

void CWkeWebView::OnResourceEnded(WebKitWebResource* resource, gpointer self) {
    g_signal_handlers_disconnect_by_data(resource, self);
    // A resource may outlive its view.
    CWkeWebView* view = CWkeEngine::Instance().Find(static_cast<wkeWebView>(self));
    if (view == nullptr) return;
    const auto& cb = view->onLoadUrlEnd;
    if (cb.fn != nullptr) cb.fn(view->Handle(), cb.param, webkit_web_resource_get_uri(resource), resource);
}

void CWkeWebView::OnResourceFailed(WebKitWebResource* resource, GError*, gpointer self) {
    OnResourceEnded(resource, self);
}

void CWkeWebView::OnUriChanged(GObject* webView, GParamSpec*, gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    const std::wstring url = wke::Utf8ToWide(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(webView)));
    const auto& cb = view->onURLChanged;
    if (cb.fn != nullptr) cb.fn(view->Handle(), cb.param, url.c_str());
}

void CWkeWebView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* view = static_cast<CWkeWebView*>(self);
    const char* pageUri = webkit_web_view_get_uri(view->m_view);
    if (pageUri == nullptr || !view->m_engine.AllowList().Allows(pageUri)) return;
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message)) return;
    JSCValue* tokenValue = jsc_value_object_get_property(message, "token");
    gchar* token = jsc_value_to_string(tokenValue);
    g_object_unref(tokenValue);
    const bool fromOurFunctions = token != nullptr && view->m_engine.Token() == token;
    g_free(token);
    if (!fromOurFunctions) return;
    JSCValue* nameValue = jsc_value_object_get_property(message, "name");
    gchar* name = jsc_value_to_string(nameValue);
    g_object_unref(nameValue);
    jsExecStateRecord es;
    es.view = view->Handle();
    JSCValue* args = jsc_value_object_get_property(message, "args");
    if (jsc_value_is_array(args)) {
        JSCValue* lengthValue = jsc_value_object_get_property(args, "length");
        const int length = jsc_value_to_int32(lengthValue);
        g_object_unref(lengthValue);
        for (int i = 0; i < length; ++i) {
            JSCValue* arg = jsc_value_object_get_property_at_index(args, static_cast<guint>(i));
            es.args.push_back(ArgOf(arg));
            g_object_unref(arg);
        }
    }
    g_object_unref(args);
    const std::string called = name != nullptr ? name : "";
    g_free(name);
    view->m_engine.Bindings().Call(called, &es);
}
