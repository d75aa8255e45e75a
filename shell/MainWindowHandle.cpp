/*
 * Keeps one process-wide window handle in an atomic, null until set, readable without a lock.
 */
#include "MainWindowHandle.h"

#include <atomic>

namespace {

std::atomic<HWND>& Handle() {
    static std::atomic<HWND> handle{nullptr};
    return handle;
}

}  // namespace

HWND MainWindowHandle() { return Handle().load(); }

void SetMainWindowHandle(HWND hwnd) { Handle().store(hwnd); }
