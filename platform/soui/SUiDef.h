#pragma once
// A UI definition: skins, style classes, named colours, strings and ids, and per-class default
// attributes. The application keeps the current one; layouts and the global loaders fill it.
//
// Document form: any root element holding (each optional) "skin", "style", "color",
// "string", "id" and "objattr" children.

#include "SNamedColor.h"
#include "SNamedID.h"
#include "SNamedString.h"
#include "SObjDefAttr.h"
#include "SSkinPool.h"
#include "SStylePool.h"

namespace SOUI {

class SUiDef {
public:
    // Loads every part present under `root` (added to what is there); false for an empty node.
    bool Init(pugi::xml_node root);
    // Loads the document "TYPE:name" from the application's resources; false when it does not
    // load.
    bool LoadFromResource(const SStringW& resName);
    void Clear();

    SSkinPool& GetSkinPool() { return m_skinPool; }
    SStylePool& GetStylePool() { return m_stylePool; }
    SNamedColor& GetNamedColor() { return m_colors; }
    SNamedString& GetNamedString() { return m_strings; }
    SNamedID& GetNamedID() { return m_ids; }
    SObjDefAttr& GetObjDefAttr() { return m_objDefAttr; }
    const SSkinPool& GetSkinPool() const { return m_skinPool; }
    const SStylePool& GetStylePool() const { return m_stylePool; }
    const SNamedColor& GetNamedColor() const { return m_colors; }
    const SNamedString& GetNamedString() const { return m_strings; }
    const SNamedID& GetNamedID() const { return m_ids; }
    const SObjDefAttr& GetObjDefAttr() const { return m_objDefAttr; }

private:
    SSkinPool m_skinPool;
    SStylePool m_stylePool;
    SNamedColor m_colors;
    SNamedString m_strings;
    SNamedID m_ids;
    SObjDefAttr m_objDefAttr;
};

}  // namespace SOUI
