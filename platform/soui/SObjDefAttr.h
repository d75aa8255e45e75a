#pragma once
// Per-class default attributes ("objattr"): one element per tag whose attributes every object
// of that tag starts with. A tag inherits the defaults of its base tags (the application walks
// the chain; this table holds one tag's own).

#include <map>
#include <memory>

#include "SObject.h"

namespace SOUI {

class SObjDefAttr {
public:
    // One entry per child element, keyed by its lower-cased tag; the number added.
    int Init(pugi::xml_node objattrNode);
    // The tag's own defaults, or an empty node.
    pugi::xml_node GetDefAttribute(const SStringW& tag) const;
    void RemoveAll() { m_attrs.clear(); }
    int GetCount() const { return static_cast<int>(m_attrs.size()); }

private:
    std::map<SStringW, std::shared_ptr<pugi::xml_document>> m_attrs;
};

}  // namespace SOUI
