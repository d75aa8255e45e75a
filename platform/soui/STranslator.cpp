/*
 * Fills a map keyed by context and source text from XML, then answers look-ups from it, with the
 * empty context as fallback.
 */
#include "STranslator.h"

#include "SXmlText.h"

namespace SOUI {

bool STranslator::Load(pugi::xml_node root) {
    // The old table survives a rejected document, since the check comes before the clearing.
    if (!root || std::string(root.name()) != "language") return false;
    m_name = XmlAttr(root, "name");
    m_items.clear();
    const auto addItems = [this](pugi::xml_node parent, const SStringW& ctx) {
        for (pugi::xml_node item : parent.children("item")) {
            const SStringW src = XmlAttr(item, "src");
            // Items without a source are skipped; a repeated pair keeps the later translation.
            if (!src.IsEmpty()) m_items[{ctx.str(), src.str()}] = XmlAttr(item, "dst");
        }
    };
    addItems(root, SStringW());
    for (pugi::xml_node ctx : root.children("context")) addItems(ctx, XmlAttr(ctx, "name"));
    return true;
}

bool STranslator::Translate(const SStringW& text, const SStringW& ctx, SStringW* out) const {
    auto it = m_items.find({ctx.str(), text.str()});
    if (it == m_items.end()) it = m_items.find({std::wstring(), text.str()});
    if (it == m_items.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace SOUI
