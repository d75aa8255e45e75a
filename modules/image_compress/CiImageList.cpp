/*
 * Keeps the rows of the compression list and changes them under one mutex, so that threads can
 * share them. The index maps a path to a position in the value array, and the private Find and
 * ReleaseFiles rely on a caller that already holds the lock. The mutex is not recursive: a locking
 * member that calls another one here would block itself. A row goes through pending, possibly
 * stopping, and then a result, while its progress moves through the shared atomic cell.
 */
#include "CiImageList.h"

#include <unistd.h>

#include <utility>

#include "ListText.h"
#include "TextConvert.h"

// Takes no lock itself. The pointer is good only while the caller holds the mutex, since another
// thread may replace or remove the row afterwards.
CiImageItem* CiImageList::Find(const SStringW& key) {
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_values[it->second];
}

// Shares the lookup above; the cast is harmless because that lookup changes nothing.
const CiImageItem* CiImageList::Find(const SStringW& key) const { return const_cast<CiImageList*>(this)->Find(key); }

// Call it with the lock held and before the row is dropped, because the row holds the only path
// and handle used here. Copies handed out earlier still carry the old FILE pointer, so they must
// not use it after this.
void CiImageList::ReleaseFiles(CiImageItem& item) {
    if (!item.tempFile.IsEmpty()) ::unlink(ToUtf8(item.tempFile.str()).c_str());
    if (item.heldFile != nullptr) {
        std::fclose(item.heldFile);
        item.heldFile = nullptr;
    }
}

int CiImageList::IndexOf(const SStringW& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_index.find(key);
    return it == m_index.end() ? -1 : static_cast<int>(it->second);
}

int CiImageList::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_values.size());
}

void CiImageList::Put(const CiImageItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    WqVector::Put(item.path, item);
}

// The negative check comes before the cast, which would turn -1 into a huge position; At gives
// null past the end. The copy is complete before the guard unlocks.
CiImageItem CiImageList::GetAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
    return item != nullptr ? *item : CiImageItem();
}

CiImageItem CiImageList::GetByKey(const SStringW& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CiImageItem* item = Find(key);
    return item != nullptr ? *item : CiImageItem();
}

int CiImageList::RemoveItemAt(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
    if (item == nullptr) return 1;
    ReleaseFiles(*item);
    RemoveAt(static_cast<size_t>(index));
    return 1;
}

int CiImageList::ResetProgress(const SStringW& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = Find(key);
    // The exchange reads and clears in one step, so an update from a running task cannot slip in
    // between. Copies of the item see the 0 too, as they share the cell.
    return item != nullptr ? item->progress->exchange(0) : 0;
}

int CiImageList::ResetProgressAt(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
    return item != nullptr ? item->progress->exchange(0) : 0;
}

int CiImageList::SetRunState(const SStringW& key, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = Find(key);
    // -2 is none of the run states 1, 0 and -1, so a missing row cannot be taken for a real state.
    if (item == nullptr) return -2;
    return std::exchange(item->runState, value);
}

int CiImageList::SetRunStateAt(int index, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
    if (item == nullptr) return -2;
    return std::exchange(item->runState, value);
}

void CiImageList::SetError(const SStringW& key, int code, const std::wstring& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CiImageItem* item = Find(key); item != nullptr) {
        item->errorCode = code;
        item->errorText = text;
    }
}

void CiImageList::MarkPendingAt(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr; item != nullptr) {
        // A new run must not inherit the marks of the last one, or the row would show an old
        // outcome.
        item->result = CiImageItem::kPending;
        item->aboveTarget = false;
        item->stopping = false;
    }
}

void CiImageList::MarkStopping(const SStringW* key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (key != nullptr) {
        // A named row is marked whatever its result; the loop below picks pending rows only, so
        // finished ones keep counting as done.
        if (CiImageItem* item = Find(*key); item != nullptr) item->stopping = true;
        return;
    }
    for (size_t i = 0; CiImageItem* item = At(i); ++i) {
        if (item->result == CiImageItem::kPending) item->stopping = true;
    }
}

void CiImageList::ClearStopping() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; CiImageItem* item = At(i); ++i) item->stopping = false;
}

void CiImageList::SetResult(const SStringW& key, int value, bool aboveTarget) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CiImageItem* item = Find(key); item != nullptr) {
        item->result = value;
        item->aboveTarget = aboveTarget;
        // kNoOutcome keeps the mark, so a cancelled row still counts as part of the run until
        // ClearStopping.
        if (value != CiImageItem::kNoOutcome) item->stopping = false;
    }
}

int64_t CiImageList::SetOutputSize(const SStringW& key, int64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = Find(key);
    if (item == nullptr) return -1;
    // The text is renewed with the number under the same lock, so a copy never shows one without
    // the other.
    item->outputSizeText = FormatFileSize(static_cast<uint64_t>(bytes));
    return std::exchange(item->outputSize, bytes);
}

int64_t CiImageList::ResetOutputSizeAt(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CiImageItem* item = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
    if (item == nullptr) return -1;
    item->outputSizeText = FormatFileSize(0);
    return std::exchange(item->outputSize, 0);
}

void CiImageList::SetOutputPath(const SStringW& key, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CiImageItem* item = Find(key); item != nullptr) item->outputPath = path;
}

void CiImageList::RemoveAllItems() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Files are released first, since Clear drops the paths and handles needed for it.
    for (CiImageItem& item : m_values) ReleaseFiles(item);
    Clear();
}
