/*
 * Picks the current theme's style element out of a layout and loads it into a style pool. For a
 * window's own pool it also keeps the kit's stack in step, popping before a refill and pushing
 * only a pool that received classes.
 */
#include "ThemeStyles.h"

#include <cstring>

#include "SApplication.h"
#include "Utf.h"

namespace SOUI {

const SStringW& GetCurrentThemeName() {
    static const SStringW kTheme(L"default");
    return kTheme;
}

int LoadThemeStyles(pugi::xml_node element, SStylePool* pool) {
    if (pool == nullptr) {
        SApplication* app = SApplication::getSingletonPtr();
        if (app == nullptr) return 0;
        pool = &app->GetUiDef().GetStylePool();
    }
    // pugixml hands out names and values as char strings here, so the wide theme name is encoded
    // once for the comparisons.
    const std::string theme = win32::EncodeUtf8(GetCurrentThemeName().str());
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "style") != 0) continue;
        if (theme != child.attribute("theme").value()) continue;
        return pool->Init(child);
    }
    return 0;
}

void InitWindowThemeStyles(pugi::xml_node layoutRoot, SStylePool& pool) {
    SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return;
    // An empty pool was not pushed by an earlier run, so only a filled one has to leave the stack.
    if (!pool.IsEmpty()) {
        pool.RemoveAll();
        app->GetStylePoolMgr().PopStylePool(&pool);
    }
    LoadThemeStyles(layoutRoot.child("themeStyle"), &pool);
    if (!pool.IsEmpty()) app->GetStylePoolMgr().PushStylePool(&pool);
}

void ReleaseWindowThemeStyles(SStylePool& pool) {
    if (SApplication* app = SApplication::getSingletonPtr()) app->GetStylePoolMgr().PopStylePool(&pool);
}

}  // namespace SOUI
