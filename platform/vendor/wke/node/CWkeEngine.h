#pragma once
// The engine's process-wide state inside the plug-in: the live views, the bound native
// functions, the origins allowed to call them, the host-container resolver and one WebKit
// context per storage place. UI thread only; wkeShutdown resets it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "CJsBindings.h"
#include "COriginAllowList.h"
#include "wke.h"

class CWkeWebView;

class CWkeEngine {
public:
    static CWkeEngine& Instance();
    CWkeEngine();

    CWkeWebView* CreateView();
    void DestroyView(CWkeWebView* view);
    // The view behind a handle; null for a handle the engine did not make or already destroyed.
    CWkeWebView* Find(wkeWebView handle) const;
    // Destroys every view and context and forgets bindings, origins and resolver.
    void Reset();

    void SetResolver(wkeHostContainerResolver resolver) { m_resolver = resolver; }
    GtkContainer* ContainerFor(HWND hwnd) const;

    COriginAllowList& AllowList() { return m_allowList; }
    const CJsBindings& Bindings() const { return m_bindings; }
    // Binds and brings every live view's page script up to date.
    void Bind(const std::string& name, jsNativeFunction fn, void* param);
    // The secret the page script puts in its messages; new for each process.
    const std::string& Token() const { return m_token; }

    // The context whose cookies live in `cookieFile` and whose other data (local storage) in
    // `storageFile` + ".storage"; both empty: an ephemeral context. Made once per pair.
    WebKitWebContext* ContextFor(const std::string& cookieFile, const std::string& storageFile);

private:
    struct ObjectUnref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };

    std::vector<std::unique_ptr<CWkeWebView>> m_views;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<WebKitWebContext, ObjectUnref>> m_contexts;
    CJsBindings m_bindings;
    COriginAllowList m_allowList;
    wkeHostContainerResolver m_resolver = nullptr;
    std::string m_token;
};
