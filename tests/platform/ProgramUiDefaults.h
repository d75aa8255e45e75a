#pragma once
// The program's own UI definition (per-tag default attributes) and its global skin pool, read
// from the embedded resources, for tests of how stock widgets look in the program.

#include <gtest/gtest.h>

#include <memory>

#include "SApplication.h"
#include "SResProviderPE.h"

namespace paint_test {

inline void LoadProgramUiDefaults(SOUI::SApplication& app) {
    app.AddResProvider(std::make_shared<SOUI::SResProviderPE>());
    ASSERT_TRUE(app.InitUiDef(L"uidef:xml_init"));
    pugi::xml_document skins;
    ASSERT_TRUE(app.LoadXmlDocument(skins, L"uidefglobal:global_skin"));
    app.GetUiDef().GetSkinPool().LoadSkins(skins.child("skin"));
}

}  // namespace paint_test
