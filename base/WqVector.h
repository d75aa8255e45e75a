#pragma once
// A vector of values in insertion order plus an ordered map from key to index, with its own
// mutex. The members here run inside the caller's lock (Mutex()); derived lists add members
// that take it themselves. Keys order as UTF-16 code units by default.

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include "Utf16Order.h"

template <class KEY, class VALUE, class LESS = Utf16Less>
class WqVector {
public:
    std::mutex& Mutex() const { return m_mutex; }

    // The value under `key`; a key that is not mapped throws this wide text.
    VALUE& Get(const KEY& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) throw kMissingKey;
        return m_values[it->second];
    }
    const VALUE& Get(const KEY& key) const { return const_cast<WqVector*>(this)->Get(key); }

    // Appends under a new key, or replaces the value of a mapped key in place; its index.
    size_t Put(const KEY& key, VALUE value) {
        const auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_values[it->second] = std::move(value);
            return it->second;
        }
        m_values.push_back(std::move(value));
        m_index.emplace(key, m_values.size() - 1);
        return m_values.size() - 1;
    }

    // Removes one element; later elements move down and their keys are renumbered, so indexes
    // stay dense and keep insertion order. An index out of range does nothing.
    void RemoveAt(size_t index) {
        if (index >= m_values.size()) return;
        std::vector<KEY> doomed;
        for (auto& [key, at] : m_index) {
            if (at == index) doomed.push_back(key);
            if (at > index) --at;
        }
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
        for (const auto& key : doomed) m_index.erase(key);
    }

    void Clear() {
        m_values.clear();
        m_index.clear();
    }

    bool Contains(const KEY& key) const { return m_index.count(key) != 0; }
    size_t Size() const { return m_values.size(); }
    // Null when the index is out of range.
    VALUE* At(size_t index) { return index < m_values.size() ? &m_values[index] : nullptr; }
    const VALUE* At(size_t index) const { return index < m_values.size() ? &m_values[index] : nullptr; }
    // Every key in map order.
    std::vector<KEY> Keys() const {
        std::vector<KEY> keys;
        keys.reserve(m_index.size());
        for (const auto& entry : m_index) keys.push_back(entry.first);
        return keys;
    }

protected:
    static constexpr const wchar_t* kMissingKey = L"call WqVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key";

    mutable std::mutex m_mutex;
    std::vector<VALUE> m_values;
    std::map<KEY, size_t, LESS> m_index;
};
