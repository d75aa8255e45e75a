#pragma once
// The skins, styles, colours and theme styles every layout shares, loaded from the program's
// UIDEFGLOBAL resources at start-up and let go at shut-down. UI thread only.

#include <memory>

#include "SSouiResourceLoader.h"

namespace SOUI {

// What start-up keeps from LoadGlobalUiResources until ReleaseGlobalUiResources.
struct GlobalUiResources {
    std::shared_ptr<SSouiResourceLoader> skins;
    std::shared_ptr<SSouiResourceLoader> styles;
    std::shared_ptr<SSouiResourceLoader> themeStyles;
    std::shared_ptr<SSouiResourceLoader> colors;
};

// Loads "UIDEFGLOBAL:global_skin", "global_style", "global_color" and "global_theme_style" into
// the current UI definition; a missing one is skipped. `themeName` is not used: the current
// theme is the process-wide one.
void LoadGlobalUiResources(GlobalUiResources& record, HINSTANCE module, const SStringW& themeName);
// Drops the loaders (skins, styles, colours, theme styles); their providers leave the
// application. The loaded definitions stay in the pools.
void ReleaseGlobalUiResources(GlobalUiResources& record);

}  // namespace SOUI
