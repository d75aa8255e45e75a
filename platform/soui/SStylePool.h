#pragma once
// Named style classes: each a "class" element whose attributes a window takes when its
// "class" names it. Owned by a UI definition or by a window base (theme styles).

#include <map>
#include <memory>

#include "SObject.h"

namespace SOUI {

class SStylePool {
public:
    // Adds every child element of `styleNode` under its "name" attribute (unnamed ones are
    // skipped; a later class replaces an earlier one of the same name). The number added.
    int Init(pugi::xml_node styleNode);
    // Adds one class element under its "name".
    bool AddStyle(pugi::xml_node classNode);
    // The class element, or an empty node.
    pugi::xml_node GetStyle(const SStringW& name) const;
    bool HasStyle(const SStringW& name) const { return m_styles.count(name) != 0; }
    void RemoveAll() { m_styles.clear(); }
    bool IsEmpty() const { return m_styles.empty(); }
    int GetCount() const { return static_cast<int>(m_styles.size()); }

private:
    std::map<SStringW, std::shared_ptr<pugi::xml_document>> m_styles;
};

}  // namespace SOUI
