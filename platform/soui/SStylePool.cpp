/*
 * Copies each named class element into a document of its own, so styles do not depend on the
 * source XML staying loaded. A returned node points into that copy and must not be used after its
 * entry is replaced or removed.
 */
#include "SStylePool.h"

#include "SXmlText.h"

namespace SOUI {

bool SStylePool::AddStyle(pugi::xml_node classNode) {
    const SStringW name = XmlAttr(classNode, "name");
    if (name.IsEmpty()) return false;
    auto doc = std::make_shared<pugi::xml_document>();
    doc->append_copy(classNode);
    m_styles[name] = std::move(doc);
    return true;
}

int SStylePool::Init(pugi::xml_node styleNode) {
    int added = 0;
    for (pugi::xml_node e : styleNode.children()) {
        if (e.type() == pugi::node_element && AddStyle(e)) ++added;
    }
    return added;
}

pugi::xml_node SStylePool::GetStyle(const SStringW& name) const {
    const auto it = m_styles.find(name);
    return it == m_styles.end() ? pugi::xml_node() : it->second->first_child();
}

}  // namespace SOUI
