#pragma once
// The process-wide table behind HWNDs: handle -> window record. Handles come from a counter and
// are never reused, so a stale handle finds nothing. The owner thread writes a record; any
// thread reads it under the shared lock. Callbacks given to Read/Write run under the lock and
// must not call back into this layer.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "WinUser.h"

struct IDropTarget;

namespace win32 {

class ThreadQueue;
class INativeSink;

struct WindowRecord {
    HWND handle = nullptr;
    DWORD threadId = 0;                  // 0: the desktop, which no thread owns
    std::shared_ptr<ThreadQueue> queue;  // the owner thread's queue
    std::wstring className;
    std::wstring title;
    WNDPROC proc = nullptr;
    HWND owner = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    RECT rect{};
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    bool restoreToZoomed = false;  // minimised from maximised: SW_RESTORE maximises again
    RECT normalRect{};             // where a restore puts a minimised or maximised window
    BYTE alpha = 255;              // a layered window's constant alpha
    INativeSink* sink = nullptr;   // borrowed; told of changes on the owner thread
    bool destroying = false;  // DestroyWindow has begun; a second one is refused
    RECT update{};            // client pixels waiting for WM_PAINT (bounding rectangle)
    IDropTarget* dropTarget = nullptr;  // RegisterDragDrop's, one reference held
};

// Thread-safe; one instance per process.
class WindowTable {
public:
    static WindowTable& Instance();

    // Enters the record under a new handle and returns it.
    HWND Add(WindowRecord record);
    // Forgets the handle; false when it was not there.
    bool Remove(HWND hwnd);
    HWND Desktop() const { return m_desktop; }

    template <class F>
    bool Read(HWND hwnd, F&& f) const {
        std::shared_lock lock(m_mutex);
        const auto it = m_records.find(Key(hwnd));
        if (it == m_records.end()) return false;
        f(it->second);
        return true;
    }
    template <class F>
    bool Write(HWND hwnd, F&& f) {
        std::unique_lock lock(m_mutex);
        const auto it = m_records.find(Key(hwnd));
        if (it == m_records.end()) return false;
        f(it->second);
        return true;
    }
    // Handles in creation order whose record `pred` accepts.
    template <class Pred>
    std::vector<HWND> Select(Pred&& pred) const {
        std::vector<HWND> found;
        std::shared_lock lock(m_mutex);
        for (const auto& [key, record] : m_records) {
            if (pred(record)) found.push_back(record.handle);
        }
        return found;
    }
    // Forgets every window of `threadId` (its thread ended); returns their handles.
    std::vector<HWND> RemoveThread(DWORD threadId);

private:
    WindowTable();
    static uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

    mutable std::shared_mutex m_mutex;
    std::map<uintptr_t, WindowRecord> m_records;  // ordered: creation order
    uintptr_t m_next = 0x10010;
    HWND m_desktop = nullptr;
};

}  // namespace win32
