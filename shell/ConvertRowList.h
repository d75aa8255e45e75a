#pragma once
// The rows of a feature page's file list: the items in row order and the set of their source
// paths, under one lock, because the loading dialog's thread appends while the UI thread draws,
// reorders and removes. Items are shared with their missions (see ConvertItem); a row that goes
// is Released, so a worker still holding it finishes first.
// Owned by the page's list adapter. Add runs on the loading thread, everything else on the UI
// thread.

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Moves the rows at `selection` as one block, in their old order, to stand before row `drop`;
// when the row just above `drop` is among them the block lands after `drop` instead (a row
// dropped on its lower neighbour swaps with it); a drop at or past the end appends. The
// selection is rewritten to the block's new rows. Indices must be distinct and in range.
template <class T>
void MoveRowBlock(std::vector<T>& rows, int drop, std::vector<int>& selection) {
    if (rows.empty()) return;
    std::vector<int> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    std::vector<T> moved;
    int before = 0;  // taken rows whose successor lies above the drop row
    for (size_t j = 0; j < sorted.size(); ++j) {
        const int at = sorted[j] - static_cast<int>(j);
        moved.push_back(std::move(rows[static_cast<size_t>(at)]));
        rows.erase(rows.begin() + at);
        if (sorted[j] + 1 < drop) ++before;
    }
    const int insertAt = std::min(drop - before, static_cast<int>(rows.size()));
    rows.insert(rows.begin() + std::max(insertAt, 0), std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    for (size_t k = 0; k < selection.size(); ++k) selection[k] = std::max(insertAt, 0) + static_cast<int>(k);
}

// The source path a row is listed under; a row type that names it otherwise specialises this.
template <class Item>
struct RowSourcePath {
    static const std::wstring& Of(const Item& item) { return item.sourcePath; }
};

template <class Item>
class ConvertRowList {
public:
    using ItemPtr = std::shared_ptr<Item>;

    static constexpr const wchar_t* kReasonDuplicate = L"已存在重复文件";

    // Appends a row for `path` unless the list already holds exactly that path (then the reason
    // "已存在重复文件"). The item is made outside the lock: reading the file takes time.
    std::wstring Add(const std::wstring& path) {
        return Add(path, [](const Item&) { return std::wstring(); });
    }
    // The same, but the new item is first shown to `refuse`, which returns why it may not join
    // the list (then it is released and its path is free again) or an empty text.
    template <class Refuse>
    std::wstring Add(const std::wstring& path, Refuse&& refuse) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_paths.insert(path).second) return kReasonDuplicate;
        }
        ItemPtr item = std::make_shared<Item>(path);
        const std::wstring reason = refuse(*item);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!reason.empty()) {
            m_paths.erase(path);
            item->Release();
            return reason;
        }
        m_paths.insert(path);  // the list may have been cleared meanwhile
        m_items.push_back(std::move(item));
        return L"";
    }

    // Appends the row `make` builds for `path` unless the list already holds that path (then
    // "已存在重复文件"). `make(path, reason)` returns the row, or null with the refusal in
    // `reason`; it runs outside the lock, and the path counts as listed meanwhile.
    template <class Make>
    std::wstring AddMade(const std::wstring& path, Make&& make) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_paths.insert(path).second) return kReasonDuplicate;
        }
        std::wstring reason;
        ItemPtr item = make(path, reason);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!item) {
            m_paths.erase(path);
            return reason;
        }
        m_paths.insert(path);  // the list may have been cleared meanwhile
        m_items.push_back(std::move(item));
        return L"";
    }

    int Count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_items.size());
    }
    // Null for a row that does not exist.
    ItemPtr At(int row) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= static_cast<int>(m_items.size())) return nullptr;
        return m_items[static_cast<size_t>(row)];
    }
    // The items in row order, for walks that must not hold the lock.
    std::vector<ItemPtr> Snapshot() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }
    // Takes the row out of the list (its path with it) and releases it; null when it does not exist.
    ItemPtr RemoveAt(int row) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= static_cast<int>(m_items.size())) return nullptr;
        ItemPtr item = m_items[static_cast<size_t>(row)];
        m_paths.erase(RowSourcePath<Item>::Of(*item));
        m_items.erase(m_items.begin() + row);
        item->Release();
        return item;
    }
    // Releases every row in row order and empties the list.
    void RemoveAll() {
        std::vector<ItemPtr> items;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            items.swap(m_items);
            m_paths.clear();
        }
        for (const ItemPtr& item : items) item->Release();
    }
    // MoveRowBlock on the rows; the path set does not change.
    void Move(int drop, std::vector<int>& selection) {
        std::lock_guard<std::mutex> lock(m_mutex);
        MoveRowBlock(m_items, drop, selection);
    }
    bool HasPath(const std::wstring& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_paths.count(path) != 0;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ItemPtr> m_items;
    std::set<std::wstring> m_paths;  // exact, case-sensitive
};
