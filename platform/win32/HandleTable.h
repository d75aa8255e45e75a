#pragma once
// The process-wide table behind the HANDLEs of this layer (files, searches). A handle is a
// number from a counter, never reused, so a stale or doubled close finds nothing instead of
// touching freed memory. Objects are shared: a call that looked one up keeps it alive even
// when another thread closes the handle meanwhile.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "KernelObject.h"
#include "WinTypes.h"

namespace win32 {

// Thread-safe; one instance per process.
class HandleTable {
public:
    static HandleTable& Instance();

    HANDLE Add(std::shared_ptr<KernelObject> object);
    // The object behind the handle when it is a T; null otherwise.
    template <class T>
    std::shared_ptr<T> Get(HANDLE handle) const {
        return std::dynamic_pointer_cast<T>(Find(handle));
    }
    // Drops the handle when its object is a T; false otherwise.
    template <class T>
    bool Remove(HANDLE handle) {
        return RemoveIf(handle, [](const KernelObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
    }
    // Drops the handle when `pred` accepts its object; false otherwise.
    template <class Pred>
    bool RemoveIf(HANDLE handle, Pred pred) {
        std::shared_ptr<KernelObject> doomed;  // released after the lock, outside the table
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_objects.find(handle);
            if (it == m_objects.end() || !pred(*it->second)) return false;
            doomed = std::move(it->second);
            m_objects.erase(it);
        }
        return true;
    }

private:
    std::shared_ptr<KernelObject> Find(HANDLE handle) const;

    mutable std::mutex m_mutex;
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> m_objects;
    uintptr_t m_next = 0x1000;
};

}  // namespace win32
