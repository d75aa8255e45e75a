/*
 * Supplies the base attribute handling: unknown names get S_FALSE, and loading passes each
 * attribute to the virtual SetAttribute.
 */
#include "SObject.h"

#include "SXmlText.h"

namespace SOUI {

HRESULT SObject::SetAttribute(const SStringW& /*name*/, const SStringW& /*value*/, BOOL /*bLoading*/) { return S_FALSE; }

BOOL SObject::InitFromXml(pugi::xml_node node) {
    if (!node) return FALSE;
    for (pugi::xml_attribute attr : node.attributes()) {
        // The result is ignored, so a rejected or unknown attribute does not stop the load.
        SetAttribute(XmlToWide(attr.name()), XmlToWide(attr.value()), TRUE);
    }
    OnInitFinished(node);
    return TRUE;
}

}  // namespace SOUI
