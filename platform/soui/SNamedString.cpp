/*
 * Loads attributes as named texts and copies them out on lookup.
 */
#include "SNamedString.h"

#include "SXmlText.h"

namespace SOUI {

int SNamedString::Init(pugi::xml_node stringNode) {
    int added = 0;
    for (pugi::xml_attribute a : stringNode.attributes()) {
        // A repeated name replaces the earlier text but still adds to the returned count.
        m_strings[XmlToWide(a.name())] = XmlToWide(a.value());
        ++added;
    }
    return added;
}

bool SNamedString::Get(const SStringW& name, SStringW* out) const {
    const auto it = m_strings.find(name);
    if (it == m_strings.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace SOUI
