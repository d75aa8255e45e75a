/*
 * Keeps zeroed byte blocks behind handles of the process-wide HandleTable. Allocation adds a block
 * there, and the lock, unlock and size calls look it up again through Find, which yields nothing
 * for a null handle or one that stands for another kind of object.
 */
#include "GlobalMemory.h"

#include <atomic>
#include <memory>
#include <vector>

#include "HandleTable.h"
#include "KernelObject.h"

namespace {

constexpr DWORD kErrorNotLocked = 158;

class GlobalBlock : public win32::KernelObject {
public:
    explicit GlobalBlock(size_t bytes) : m_bytes(bytes) {}
    // Freed with GlobalFree only.
    bool ClosedByCloseHandle() const override { return false; }
    BYTE* Data() { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    std::atomic<int> locks{0};

private:
    std::vector<BYTE> m_bytes;
};

std::shared_ptr<GlobalBlock> Find(HGLOBAL hMem) {
    return hMem != nullptr ? win32::HandleTable::Instance().Get<GlobalBlock>(hMem) : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT /*flags*/, size_t bytes) {
    if (bytes == 0) return nullptr;
    return win32::HandleTable::Instance().Add(std::make_shared<GlobalBlock>(bytes));
}

void* GlobalLock(HGLOBAL hMem) {
    const std::shared_ptr<GlobalBlock> block = Find(hMem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    // The pointer stays good after the local reference goes because the table still owns the
    // block, until GlobalFree.
    return block->Data();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    const std::shared_ptr<GlobalBlock> block = Find(hMem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int locks = block->locks.load();
    // A failed exchange reloads `locks`, so the zero check runs again and the count never drops
    // below 0. With 2 locks this stores 1 and returns TRUE; with 1 it stores 0 and returns FALSE.
    do {
        if (locks == 0) {
            SetLastError(kErrorNotLocked);
            return FALSE;
        }
    } while (!block->locks.compare_exchange_weak(locks, locks - 1));
    if (locks > 1) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

size_t GlobalSize(HGLOBAL hMem) {
    const std::shared_ptr<GlobalBlock> block = Find(hMem);
    return block != nullptr ? block->Size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr) return nullptr;
    return win32::HandleTable::Instance().Remove<GlobalBlock>(hMem) ? nullptr : hMem;
}
