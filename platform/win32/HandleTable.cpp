/*
 * Holds the single table and its locked insert and lookup; the header's typed Get casts what Find
 * returns.
 */
#include "HandleTable.h"

namespace win32 {

HandleTable& HandleTable::Instance() {
    static HandleTable table;
    return table;
}

HANDLE HandleTable::Add(std::shared_ptr<KernelObject> object) {
    if (!object) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Multiples of 4 as Windows hands them out; never null or INVALID_HANDLE_VALUE.
    m_next += 4;
    // The counter starts at 0x1000 and steps first, so the first handle is 0x1004 and the next
    // 0x1008.
    const HANDLE handle = reinterpret_cast<HANDLE>(m_next);
    m_objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> HandleTable::Find(HANDLE handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

}  // namespace win32
