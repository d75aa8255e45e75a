#pragma once
// A growable block of wide text with a recorded capacity: the storage of error texts.

#include <memory>
#include <string>

#include "WideFormat.h"

class TextBuffer {
public:
    explicit TextBuffer(uint32_t capacity = 260);

    wchar_t* text() { return m_block.get(); }
    uint32_t capacity() const { return m_capacity; }

    // Grows the block when `count` is not below the capacity (dropping its text); the recorded
    // capacity becomes `count` either way. Returns the previous capacity.
    uint32_t Reserve(uint32_t count);
    void Assign(const wchar_t* text);
    void Clear() { m_block[0] = L'\0'; }

    // Formats one argument into the buffer; an unusable format leaves it empty.
    template <class A>
    void Format(const std::wstring& format, const A& argument) {
        Assign(win32::FormatW(format, argument).c_str());
    }

private:
    std::unique_ptr<wchar_t[]> m_block;
    uint32_t m_allocated;
    uint32_t m_capacity;
};
