#pragma once
// A language table: texts by context. Document form:
//   <language name="en"><context name="text"><item src="原文" dst="translation"/></context></language>
// Items of a context named "" (or of the root itself) answer any context.

#include <map>
#include <string>

#include "SObject.h"

namespace SOUI {

class STranslator {
public:
    // Replaces the table; false for a document without a "language" root.
    bool Load(pugi::xml_node root);
    // The translation of `text` in `ctx` (then the shared context); false when none.
    bool Translate(const SStringW& text, const SStringW& ctx, SStringW* out) const;
    SStringW GetName() const { return m_name; }
    int GetCount() const { return static_cast<int>(m_items.size()); }

private:
    SStringW m_name;
    // (context, source) -> text. Keyed by std::wstring: C++20 pair ordering would compare
    // SStringW through its pointer conversion.
    std::map<std::pair<std::wstring, std::wstring>, SStringW> m_items;
};

}  // namespace SOUI
