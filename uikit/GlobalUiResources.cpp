/*
 * Fills a record with four resource loaders, one per kind of definition, and later empties it
 * again. The loaders are all created before the first Load and the results are ignored, so the
 * four pointers are set even when a document is missing.
 */
#include "GlobalUiResources.h"

namespace SOUI {

void LoadGlobalUiResources(GlobalUiResources& record, HINSTANCE module, const SStringW& /*themeName*/) {
    record.skins = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kSkins);
    record.styles = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kStyles);
    record.colors = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kColors);
    record.themeStyles = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kThemeStyles);
    // A missing document leaves its pool as it is; the windows then miss those definitions.
    (void)record.skins->Load(module, L"UIDEFGLOBAL:global_skin");
    (void)record.styles->Load(module, L"UIDEFGLOBAL:global_style");
    (void)record.colors->Load(module, L"UIDEFGLOBAL:global_color");
    (void)record.themeStyles->Load(module, L"UIDEFGLOBAL:global_theme_style");
}

// Drops only this record's references; a second call finds null pointers and changes nothing.
void ReleaseGlobalUiResources(GlobalUiResources& record) {
    record.skins.reset();
    record.styles.reset();
    record.colors.reset();
    record.themeStyles.reset();
}

}  // namespace SOUI
