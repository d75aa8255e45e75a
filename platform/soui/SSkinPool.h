#pragma once
// Named skins, each in one or more versions by scale. Owned by a UI definition.

#include <map>
#include <memory>
#include <vector>

#include "SSkinObjBase.h"

namespace SOUI {

class SSkinPool {
public:
    // Creates one skin per child element through the skin factories (unknown tags and skins
    // without a name are skipped); the number added.
    int LoadSkins(pugi::xml_node skinNode);
    // Adds a version; a version of the same name and scale is replaced.
    void AddSkin(std::unique_ptr<SSkinObjBase> skin);
    // The version of `name` for `scale`: that scale, else the nearest one (the smaller on a
    // tie); null when the name is unknown.
    SSkinObjBase* GetSkin(const SStringW& name, int scale = 100) const;
    bool HasSkin(const SStringW& name) const { return m_skins.count(name) != 0; }
    void RemoveAll() { m_skins.clear(); }
    int GetCount() const { return static_cast<int>(m_skins.size()); }

private:
    std::map<SStringW, std::vector<std::unique_ptr<SSkinObjBase>>> m_skins;
};

}  // namespace SOUI
