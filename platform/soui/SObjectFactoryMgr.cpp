/*
 * Maps each key to its own factory copy and forwards creation and base-tag queries to it; an
 * unknown key yields null or an empty string.
 */
#include "SObjectFactoryMgr.h"

namespace SOUI {

bool SObjectFactoryMgr::RegisterFactory(const SObjectFactory& factory, bool bReplace) {
    const SObjectInfo info = factory.GetObjectInfo();
    // A key without a tag or with the undefined kind is refused, even with `bReplace`.
    if (!info.IsValid()) return false;
    const auto it = m_factories.find(info);
    if (it != m_factories.end() && !bReplace) return false;
    m_factories[info] = factory.Clone();
    return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info) { return m_factories.erase(info) != 0; }

bool SObjectFactoryMgr::HasFactory(const SObjectInfo& info) const { return m_factories.count(info) != 0; }

// The caller receives a new object and must own it; the manager keeps no pointer to it.
SObject* SObjectFactoryMgr::CreateObject(const SObjectInfo& info) const {
    const auto it = m_factories.find(info);
    return it == m_factories.end() ? nullptr : it->second->NewObject();
}

SStringW SObjectFactoryMgr::BaseClassName(const SObjectInfo& info) const {
    const auto it = m_factories.find(info);
    return it == m_factories.end() ? SStringW() : it->second->BaseClassName();
}

}  // namespace SOUI
