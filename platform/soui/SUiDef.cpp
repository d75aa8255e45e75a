/*
 * Fills the pools and tables of a UI definition from one root element, either given directly or
 * loaded as an application resource, and empties them together.
 */
#include "SUiDef.h"

#include "SApplication.h"

namespace SOUI {

bool SUiDef::Init(pugi::xml_node root) {
    if (!root) return false;
    // Skins last: their factories may read per-class defaults loaded just before.
    m_stylePool.Init(root.child("style"));
    m_colors.Init(root.child("color"));
    m_strings.Init(root.child("string"));
    m_ids.Init(root.child("id"));
    m_objDefAttr.Init(root.child("objattr"));
    m_skinPool.LoadSkins(root.child("skin"));
    return true;
}

bool SUiDef::LoadFromResource(const SStringW& resName) {
    const SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // Needs the application object to exist; without it, or when the document does not load,
    // nothing is changed here.
    if (app == nullptr || !app->LoadXmlDocument(doc, resName)) return false;
    return Init(doc.document_element());
}

void SUiDef::Clear() {
    m_skinPool.RemoveAll();
    m_stylePool.RemoveAll();
    m_colors.RemoveAll();
    m_strings.RemoveAll();
    m_ids.RemoveAll();
    m_objDefAttr.RemoveAll();
}

}  // namespace SOUI
