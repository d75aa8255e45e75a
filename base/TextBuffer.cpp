/*
 * Keeps the allocated size apart from the recorded capacity, so a smaller Reserve lowers only the
 * record while the block and its text stay.
 */
#include "TextBuffer.h"

#include <cwchar>

TextBuffer::TextBuffer(uint32_t capacity)
    : m_block(new wchar_t[capacity > 0 ? capacity : 1]()), m_allocated(capacity > 0 ? capacity : 1),
      m_capacity(capacity) {}

uint32_t TextBuffer::Reserve(uint32_t count) {
    const uint32_t previous = m_capacity;
    // The real block never shrinks below what a caller may write through text().
    if (count >= m_capacity && count > m_allocated) {
        m_block.reset(new wchar_t[count]());
        m_allocated = count;
    } else if (count >= m_capacity) {
        // The block is already large enough, so ending the text at index 0 is all the clearing
        // needed.
        m_block[0] = L'\0';
    }
    m_capacity = count;
    return previous;
}

void TextBuffer::Assign(const wchar_t* text) {
    if (!text) text = L"";
    const size_t length = std::wcslen(text);
    Reserve(static_cast<uint32_t>(length + 1));
    std::wmemcpy(m_block.get(), text, length + 1);
}
