#pragma once
// Named strings of the UI definitions ("@string/name" in layouts).

#include <map>

#include "SObject.h"

namespace SOUI {

class SNamedString {
public:
    // Every attribute of the "string" element is one string; the number added.
    int Init(pugi::xml_node stringNode);
    void Add(const SStringW& name, const SStringW& value) { m_strings[name] = value; }
    bool Get(const SStringW& name, SStringW* out) const;
    void RemoveAll() { m_strings.clear(); }
    int GetCount() const { return static_cast<int>(m_strings.size()); }

private:
    std::map<SStringW, SStringW> m_strings;
};

}  // namespace SOUI
