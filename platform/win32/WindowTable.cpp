/*
 * Issues window handles and drops their records, singly or by owner thread. Both removals move the
 * records out under the exclusive lock and destroy them once it is released, so a queue's
 * destructor cannot run while the table is locked.
 */
#include "WindowTable.h"

#include <utility>

namespace win32 {

WindowTable& WindowTable::Instance() {
    // Never destroyed: threads may still look handles up while the process exits.
    static WindowTable* const table = new WindowTable();
    return *table;
}

WindowTable::WindowTable() {
    WindowRecord desktop;
    desktop.className = L"#32769";
    // GetWindowRect answers the desktop from the screen.
    desktop.visible = true;
    // The first Add, so the desktop takes 0x10010 and the next window 0x10014.
    m_desktop = Add(std::move(desktop));
}

HWND WindowTable::Add(WindowRecord record) {
    std::unique_lock lock(m_mutex);
    const uintptr_t key = m_next;
    m_next += 4;
    record.handle = reinterpret_cast<HWND>(key);
    const HWND handle = record.handle;
    m_records.emplace(key, std::move(record));
    return handle;
}

bool WindowTable::Remove(HWND hwnd) {
    if (hwnd == m_desktop) return false;
    WindowRecord doomed;  // released after the lock: it holds a queue reference
    {
        std::unique_lock lock(m_mutex);
        const auto it = m_records.find(Key(hwnd));
        if (it == m_records.end()) return false;
        doomed = std::move(it->second);
        m_records.erase(it);
    }
    return true;
}

std::vector<HWND> WindowTable::RemoveThread(DWORD threadId) {
    std::vector<HWND> removed;
    std::vector<WindowRecord> doomed;
    {
        std::unique_lock lock(m_mutex);
        for (auto it = m_records.begin(); it != m_records.end();) {
            // Zero matches nothing: the desktop's record has threadId 0, and erasing it would
            // leave m_desktop pointing at no record.
            if (it->second.threadId != threadId || threadId == 0) {
                ++it;
                continue;
            }
            removed.push_back(it->second.handle);
            doomed.push_back(std::move(it->second));
            // Continues from the iterator erase returns, as the erased one is invalid.
            it = m_records.erase(it);
        }
    }
    return removed;
}

}  // namespace win32
