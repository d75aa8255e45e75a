#pragma once
// The stack of style pools pushed by windows while they live; a class is looked up newest
// pool first, then in the current UI definition's pool. Pools are borrowed. UI thread only.

#include <vector>

#include "SStylePool.h"

namespace SOUI {

class SStylePoolMgr {
public:
    void PushStylePool(SStylePool* pool);
    // Removes the newest entry of `pool`; false (and harmless) when it is not there.
    bool PopStylePool(SStylePool* pool);
    bool HasStylePool(const SStylePool* pool) const;
    int GetCount() const { return static_cast<int>(m_pools.size()); }
    // Newest pushed pool first, then `fallback` (may be null). Empty node when none has it.
    pugi::xml_node GetStyle(const SStringW& name, const SStylePool* fallback) const;

private:
    std::vector<SStylePool*> m_pools;
};

}  // namespace SOUI
