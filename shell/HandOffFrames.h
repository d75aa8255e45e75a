#pragma once
// The frames a later instance sends to the first one: "//||", the arguments joined by "\n",
// "||//", all in UTF-16LE without byte-order mark or terminator. The assembler turns the bytes
// of one connection, in whatever pieces they arrive, back into argument lists.

#include <cstddef>
#include <string>
#include <vector>

// The bytes of one frame (with the sending side, in HandOffClient.cpp).
std::string EncodeHandOffFrame(const std::vector<std::wstring>& arguments);

class HandOffFrameAssembler {
public:
    // A receive text larger than this (in code units) without a complete frame is dropped, so a
    // peer cannot make the first instance hold an unbounded amount of memory.
    static constexpr size_t kMaxPendingUnits = 8u * 1024u * 1024u;

    // Appends `size` bytes and returns the argument lists of the frames they complete, in order.
    // An odd trailing byte waits for the next call.
    std::vector<std::vector<std::wstring>> Feed(const char* data, size_t size);
    // Forgets everything received (a new connection starts clean).
    void Reset();
    size_t PendingUnits() const { return m_text.size(); }

private:
    std::u16string m_text;
    bool m_openAtStart = false;  // m_text starts with an opening marker already found
    size_t m_closeScanFrom = 0;  // where the search for its closing marker goes on
    bool m_hasOddByte = false;
    unsigned char m_oddByte = 0;
};
