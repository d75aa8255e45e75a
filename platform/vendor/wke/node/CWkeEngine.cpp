#include "CWkeEngine.h"

#include <algorithm>
#include <cstdio>

#include "CWkeStorage.h"
#include "CWkeWebView.h"

CWkeEngine& CWkeEngine::Instance() {
    static CWkeEngine engine;
    return engine;
}

CWkeEngine::CWkeEngine() {
    gchar* uuid = g_uuid_string_random();
    m_token = uuid;
    g_free(uuid);
}

CWkeWebView* CWkeEngine::CreateView() {
    m_views.push_back(std::make_unique<CWkeWebView>(*this));
    return m_views.back().get();
}

void CWkeEngine::DestroyView(CWkeWebView* view) {
    const auto it = std::find_if(m_views.begin(), m_views.end(), [&](const auto& v) { return v.get() == view; });
    if (it == m_views.end()) return;
    // Out of the list first: callbacks that run while it goes no longer find it.
    std::unique_ptr<CWkeWebView> gone = std::move(*it);
    m_views.erase(it);
}

CWkeWebView* CWkeEngine::Find(wkeWebView handle) const {
    for (const auto& view : m_views) {
        if (view->Handle() == handle) return view.get();
    }
    return nullptr;
}

void CWkeEngine::Reset() {
    while (!m_views.empty()) DestroyView(m_views.back().get());
    m_contexts.clear();
    m_bindings.Clear();
    m_allowList.Set({});
    m_resolver = nullptr;
}

GtkContainer* CWkeEngine::ContainerFor(HWND hwnd) const {
    if (hwnd == nullptr || m_resolver == nullptr) return nullptr;
    void* container = m_resolver(hwnd);
    return container != nullptr && GTK_IS_CONTAINER(container) ? GTK_CONTAINER(container) : nullptr;
}

void CWkeEngine::Bind(const std::string& name, jsNativeFunction fn, void* param) {
    if (!m_bindings.Bind(name, fn, param)) return;
    for (const auto& view : m_views) view->UpdatePageScript();
}

WebKitWebContext* CWkeEngine::ContextFor(const std::string& cookieFile, const std::string& storageFile) {
    const auto key = std::make_pair(cookieFile, storageFile);
    if (const auto it = m_contexts.find(key); it != m_contexts.end()) return it->second.get();

    WebKitWebsiteDataManager* manager = nullptr;
    std::string error;
    const std::string dataFolder = storageFile.empty() ? std::string() : storageFile + ".storage";
    if (!dataFolder.empty() && wke::PrepareStorageFolder(dataFolder, &error)) {
        const std::string cacheFolder = dataFolder + "/cache";
        manager = webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(), "base-cache-directory",
                                                  cacheFolder.c_str(), nullptr);
    } else {
        if (!error.empty()) std::fprintf(stderr, "node: %s\n", error.c_str());
        // Nowhere to keep data: nothing is kept.
        manager = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (!cookieFile.empty()) {
        if (wke::PrepareStorageFile(cookieFile, &error)) {
            webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                         cookieFile.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        } else {
            std::fprintf(stderr, "node: %s\n", error.c_str());
        }
    }
    m_contexts.emplace(key, std::unique_ptr<WebKitWebContext, ObjectUnref>(context));
    return context;
}
