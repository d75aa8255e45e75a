/*
 * Builds skins from XML and files them by name, with one entry per scale under each name. Loading
 * and direct adding share the step that replaces an equal scale, so a lookup compares versions of
 * distinct scales. The pool owns the skins: a pointer from a lookup dies when its version is
 * replaced or the pool is cleared.
 */
#include "SSkinPool.h"

#include <cstdlib>

#include "SApplication.h"
#include "SXmlText.h"

namespace SOUI {

int SSkinPool::LoadSkins(pugi::xml_node skinNode) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr || !skinNode) return 0;
    int added = 0;
    for (pugi::xml_node e : skinNode.children()) {
        if (e.type() != pugi::node_element) continue;
        std::unique_ptr<SSkinObjBase> skin(app->CreateSkinByName(XmlToWide(e.name())));
        if (!skin) continue;
        skin->InitFromXml(e);
        if (skin->GetName().IsEmpty()) continue;
        AddSkin(std::move(skin));
        // A skin that replaces an earlier version counts too.
        ++added;
    }
    return added;
}

void SSkinPool::AddSkin(std::unique_ptr<SSkinObjBase> skin) {
    auto& versions = m_skins[skin->GetName()];
    for (auto& v : versions) {
        if (v->GetScale() == skin->GetScale()) {
            v = std::move(skin);
            return;
        }
    }
    versions.push_back(std::move(skin));
}

SSkinObjBase* SSkinPool::GetSkin(const SStringW& name, int scale) const {
    const auto it = m_skins.find(name);
    if (it == m_skins.end() || it->second.empty()) return nullptr;
    SSkinObjBase* best = nullptr;
    for (const auto& v : it->second) {
        if (best == nullptr) {
            best = v.get();
            continue;
        }
        const int dNew = std::abs(v->GetScale() - scale);
        const int dOld = std::abs(best->GetScale() - scale);
        // With scales 100 and 200 and a request for 150, both are 50 away and 100 wins, whichever
        // was added first.
        if (dNew < dOld || (dNew == dOld && v->GetScale() < best->GetScale())) best = v.get();
    }
    return best;
}

}  // namespace SOUI
