/*
 * Makes the module's resources available to the application through a provider, loads one XML
 * document by type and name, and passes the child element for m_kind to its part of the UI
 * definition. The first Load creates and registers the provider; later calls point the same one at
 * their module.
 */
#include "SSouiResourceLoader.h"

#include "SApplication.h"
#include "ThemeStyles.h"

namespace SOUI {

SSouiResourceLoader::~SSouiResourceLoader() {
    if (m_provider == nullptr) return;
    // The singleton is fetched again because the application may already be gone.
    if (SApplication* app = SApplication::getSingletonPtr()) app->RemoveResProvider(m_provider.get());
}

bool SSouiResourceLoader::Load(HINSTANCE module, const SStringW& resName) {
    SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return false;
    if (m_provider == nullptr) {
        m_provider = std::make_shared<SResProviderPE>();
        app->AddResProvider(m_provider);
    }
    // This must precede LoadXmlDocument, which gets only a name and a type and no module.
    m_provider->Init(reinterpret_cast<WPARAM>(module));

    SStringW type;
    SStringW name;
    if (!SplitResName(resName, &type, &name)) return false;
    pugi::xml_document doc;
    if (!app->LoadXmlDocument(doc, name, type)) return false;

    SUiDef& uiDef = app->GetUiDef();
    switch (m_kind) {
    case kStyles:
        uiDef.GetStylePool().Init(doc.child("style"));
        break;
    case kThemeStyles:
        LoadThemeStyles(doc.child("themeStyle"), nullptr);
        break;
    case kSkins:
        uiDef.GetSkinPool().LoadSkins(doc.child("skin"));
        break;
    case kColors:
        uiDef.GetNamedColor().Init(doc.child("color"));
        break;
    case kStrings:
        uiDef.GetNamedString().Init(doc.child("string"));
        break;
    default:
        break;
    }
    return true;
}

}  // namespace SOUI
