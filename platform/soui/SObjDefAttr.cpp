/*
 * Keeps a separate copy of each default element under its lower-cased tag, so lookups ignore case
 * and do not depend on the source document.
 */
#include "SObjDefAttr.h"

#include "SAttrNames.h"
#include "SXmlText.h"

namespace SOUI {

int SObjDefAttr::Init(pugi::xml_node objattrNode) {
    int added = 0;
    for (pugi::xml_node e : objattrNode.children()) {
        if (e.type() != pugi::node_element) continue;
        auto doc = std::make_shared<pugi::xml_document>();
        doc->append_copy(e);
        // A repeated tag replaces the earlier defaults whole; their attributes are not merged.
        m_attrs[LowerName(XmlToWide(e.name()))] = std::move(doc);
        ++added;
    }
    return added;
}

pugi::xml_node SObjDefAttr::GetDefAttribute(const SStringW& tag) const {
    const auto it = m_attrs.find(LowerName(tag));
    return it == m_attrs.end() ? pugi::xml_node() : it->second->first_child();
}

}  // namespace SOUI
