/*
 * Fills a table of numeric ids from attributes and looks them up by exact name.
 */
#include "SNamedID.h"

#include "SAttrNames.h"
#include "SXmlText.h"

namespace SOUI {

int SNamedID::Init(pugi::xml_node idNode) {
    int added = 0;
    for (pugi::xml_attribute a : idNode.attributes()) {
        int id = 0;
        // A value that is not a number is skipped uncounted, leaving an earlier id intact.
        if (!ParseInt(XmlToWide(a.value()), &id)) continue;
        m_ids[XmlToWide(a.name())] = id;
        ++added;
    }
    return added;
}

bool SNamedID::Get(const SStringW& name, int* out) const {
    const auto it = m_ids.find(name);
    if (it == m_ids.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace SOUI
