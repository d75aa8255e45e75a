/*
 * Keeps a stack of borrowed style pools and searches it from the newest back. A pool may be pushed
 * more than once, and each pop takes off one entry. Pop a pool as often as it was pushed before
 * destroying it, since lookups dereference the stored pointers.
 */
#include "SStylePoolMgr.h"

#include <algorithm>

namespace SOUI {

void SStylePoolMgr::PushStylePool(SStylePool* pool) {
    if (pool != nullptr) m_pools.push_back(pool);
}

bool SStylePoolMgr::PopStylePool(SStylePool* pool) {
    const auto it = std::find(m_pools.rbegin(), m_pools.rend(), pool);
    if (it == m_pools.rend()) return false;
    // base() points one past the reverse iterator's element, hence the extra step: popping A from
    // A, B, A erases the last A.
    m_pools.erase(std::next(it).base());
    return true;
}

bool SStylePoolMgr::HasStylePool(const SStylePool* pool) const {
    return std::find(m_pools.begin(), m_pools.end(), pool) != m_pools.end();
}

pugi::xml_node SStylePoolMgr::GetStyle(const SStringW& name, const SStylePool* fallback) const {
    for (auto it = m_pools.rbegin(); it != m_pools.rend(); ++it) {
        const pugi::xml_node node = (*it)->GetStyle(name);
        if (node) return node;
    }
    return fallback != nullptr ? fallback->GetStyle(name) : pugi::xml_node();
}

}  // namespace SOUI
