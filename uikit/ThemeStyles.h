#pragma once
// Theme styles: a "themeStyle" element holds one "style" element per theme; only the first one
// of the current theme is taken. The current theme is process-wide and stays "default" for the
// whole run (layouts also carry "panda" and "dark", which are never applied).

#include "SStylePool.h"

namespace SOUI {

// "default".
const SStringW& GetCurrentThemeName();

// Adds the classes of the first "style" child whose "theme" equals the current theme exactly
// (a missing attribute counts as empty) to `pool`, or to the current UI definition's pool when
// `pool` is null. Later matching styles are ignored. The number of classes added.
int LoadThemeStyles(pugi::xml_node element, SStylePool* pool);

// A window's theme styles from its layout root: the pool is emptied and taken off the kit's
// style-pool stack (a re-initialisation replaces the classes), filled from the root's
// "themeStyle" child, and pushed again when it holds any class.
void InitWindowThemeStyles(pugi::xml_node layoutRoot, SStylePool& pool);
// Takes the pool off the kit's style-pool stack; harmless when it is not there.
void ReleaseWindowThemeStyles(SStylePool& pool);

}  // namespace SOUI
