#pragma once
// The framing of the byte streams between the program and its worker programs (programs/):
// records of one type byte, a payload length (unsigned 32-bit little-endian) and the payload.
// Header-only: the workers include it without linking the foundation library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workerio {

constexpr size_t kHeaderSize = 5;

struct Record {
    char type = 0;
    std::string payload;
};

inline void AppendRecord(std::string& out, char type, std::string_view payload) {
    const auto size = static_cast<uint32_t>(payload.size());
    out.push_back(type);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
    out.append(payload);
}

inline std::string Int32Payload(int value) {
    const auto bits = static_cast<uint32_t>(value);
    std::string payload;
    for (int shift = 0; shift < 32; shift += 8) payload.push_back(static_cast<char>((bits >> shift) & 0xFF));
    return payload;
}

// The signed 32-bit integer at `offset` of `payload`; false unless four bytes are there.
inline bool ReadInt32(std::string_view payload, int& value, size_t offset = 0) {
    if (payload.size() < offset + 4) return false;
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(payload[offset + i]);
    value = static_cast<int>(bits);
    return true;
}

// Strings each followed by a NUL (a string holds none).
inline std::string StringsPayload(const std::vector<std::string>& strings) {
    std::string payload;
    for (const std::string& text : strings) {
        payload.append(text);
        payload.push_back('\0');
    }
    return payload;
}

// The strings of such a payload; false unless it is a list of NUL-terminated strings.
inline bool ReadStrings(std::string_view payload, std::vector<std::string>& strings) {
    strings.clear();
    while (!payload.empty()) {
        const size_t end = payload.find('\0');
        if (end == std::string_view::npos) return false;
        strings.emplace_back(payload.substr(0, end));
        payload.remove_prefix(end + 1);
    }
    return true;
}

enum class Take { kNeedMore, kRecord, kMalformed };

// Reads the record that starts at `offset` of `buffer`; on kRecord `offset` moves past it. A type
// not in `types` or a length over `maxPayload` is kMalformed: nothing after it can be trusted.
inline Take TakeRecord(std::string_view buffer, size_t& offset, Record& out, std::string_view types,
                       uint32_t maxPayload) {
    if (buffer.size() - offset < kHeaderSize) return Take::kNeedMore;
    const char type = buffer[offset];
    if (types.find(type) == std::string_view::npos) return Take::kMalformed;
    uint32_t size = 0;
    for (int i = 4; i >= 1; --i) size = (size << 8) | static_cast<unsigned char>(buffer[offset + i]);
    if (size > maxPayload) return Take::kMalformed;
    if (buffer.size() - offset - kHeaderSize < size) return Take::kNeedMore;
    out.type = type;
    out.payload.assign(buffer.substr(offset + kHeaderSize, size));
    offset += kHeaderSize + size;
    return Take::kRecord;
}

}  // namespace workerio
