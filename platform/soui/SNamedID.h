#pragma once
// Named widget ids of the UI definitions: an "id" attribute that is not a number is looked up
// here.

#include <map>

#include "SObject.h"

namespace SOUI {

class SNamedID {
public:
    // Every attribute of the "id" element is name = number; the number added.
    int Init(pugi::xml_node idNode);
    void Add(const SStringW& name, int id) { m_ids[name] = id; }
    bool Get(const SStringW& name, int* out) const;
    void RemoveAll() { m_ids.clear(); }
    int GetCount() const { return static_cast<int>(m_ids.size()); }

private:
    std::map<SStringW, int> m_ids;
};

}  // namespace SOUI
