#pragma once
// The image compression list: items keyed by source path in insertion order. Every member
// takes the list's lock once and hands out copies only, so the loader thread may add while
// the UI thread reads and edits; only the progress cells change outside the lock.

#include <cstdint>

#include "CiImageItem.h"
#include "WqVector.h"

class CiImageList : public WqVector<SStringW, CiImageItem> {
public:
    int IndexOf(const SStringW& key) const;
    int Count() const;
    // A new path appends a copy; a listed one is replaced in place, its progress cell included.
    void Put(const CiImageItem& item);
    // Copies; a default item (with a cell of its own) when missing.
    CiImageItem GetAt(int index) const;
    CiImageItem GetByKey(const SStringW& key) const;
    // Deletes the temporary file, closes the held file, removes and renumbers; always 1.
    int RemoveItemAt(int index);
    // Progress := 0; the previous percentage, 0 when missing.
    int ResetProgress(const SStringW& key);
    int ResetProgressAt(int index);
    // The previous run state, -2 when missing.
    int SetRunState(const SStringW& key, int value);
    int SetRunStateAt(int index, int value);
    void SetError(const SStringW& key, int code, const std::wstring& text);
    // Clears the row's stopping mark too.
    void MarkPendingAt(int index);
    // Marks the given row, or every pending row when `key` is null, as stopping.
    void MarkStopping(const SStringW* key);
    void ClearStopping();
    // Clears the row's above-target mark too, and its stopping mark with an outcome: a row that
    // ended before its cancel came is done.
    void SetResult(const SStringW& key, int value, bool aboveTarget = false);
    // The previous size, -1 when missing.
    int64_t SetOutputSize(const SStringW& key, int64_t bytes);
    int64_t ResetOutputSizeAt(int index);
    void SetOutputPath(const SStringW& key, const std::wstring& path);
    void RemoveAllItems();

private:
    CiImageItem* Find(const SStringW& key);
    const CiImageItem* Find(const SStringW& key) const;
    static void ReleaseFiles(CiImageItem& item);
};
