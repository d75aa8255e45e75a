/*
 * Writes the crash report into a caller's fixed buffer and reads it back into a map. On the
 * writing side everything passes through Append, the one place that checks the capacity; a report
 * is Begin, then the fields, then End. The decoder walks the same layout by the stated lengths and
 * accepts nothing that stops before the closing line.
 */
#include "CrashReportRecord.h"

namespace {

constexpr const char* kHeader = "PELLORA-CRASH-REPORT 1\n";
constexpr const char* kEnd = "END\n";
// Room kept for the closing line and a field's framing.
constexpr size_t kFramingReserve = 48;

}  // namespace

size_t CrashTextLength(const char* text) {
    size_t n = 0;
    while (text != nullptr && text[n] != '\0') ++n;
    return n;
}

CrashReportWriter::CrashReportWriter(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {
    if (m_capacity > 0) m_buffer[0] = '\0';
}

void CrashReportWriter::Append(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // One byte stays reserved for the terminator: a capacity of 8 holds 7 characters.
        if (m_size + 1 >= m_capacity) {
            m_overflow = true;
            break;
        }
        m_buffer[m_size++] = bytes[i];
    }
    if (m_capacity > 0) m_buffer[m_size] = '\0';
}

void CrashReportWriter::AppendText(const char* text) { Append(text, CrashTextLength(text)); }

void CrashReportWriter::AppendDecimal(uint64_t value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are appended backwards; the do loop makes 0 print as "0".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) Append(&digits[--n], 1);
}

void CrashReportWriter::AppendHex(uint64_t value, int digits, bool upper) {
    const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char out[16];
    int n = 0;
    do {
        out[n++] = table[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < digits && n < 16) out[n++] = '0';
    while (n > 0) Append(&out[--n], 1);
}

void CrashReportWriter::AppendField(const char* key, const char* value) {
    size_t length = CrashTextLength(value);
    // The reserve is taken off before the value is measured, so the length line, the newlines and
    // END still fit. With capacity 100, 24 bytes used and a 4-byte key, 100 - 76 leaves 24 bytes
    // for the value.
    const size_t used = m_size + CrashTextLength(key) + kFramingReserve;
    const size_t room = m_capacity > used ? m_capacity - used : 0;
    if (length > room) length = room;
    AppendText(key);
    Append("\n", 1);
    // Written after the shortening, so the number matches the bytes that follow.
    AppendDecimal(length);
    Append("\n", 1);
    Append(value, length);
    Append("\n", 1);
}

void CrashReportWriter::Begin() { AppendText(kHeader); }

void CrashReportWriter::End() { AppendText(kEnd); }

bool DecodeCrashReport(const std::string& bytes, std::map<std::string, std::string>* fields) {
    const std::string header = kHeader;
    if (bytes.compare(0, header.size(), header) != 0) return false;
    size_t at = header.size();
    std::map<std::string, std::string> found;
    while (true) {
        const size_t keyEnd = bytes.find('\n', at);
        if (keyEnd == std::string::npos) return false;
        const std::string key = bytes.substr(at, keyEnd - at);
        // The name counts only with its newline, which the search above required; bytes after it
        // are ignored.
        if (key == "END") break;
        const size_t lengthEnd = bytes.find('\n', keyEnd + 1);
        // At most 9 digits pass, so the sum below cannot overflow.
        if (key.empty() || lengthEnd == std::string::npos || lengthEnd == keyEnd + 1 || lengthEnd - keyEnd > 10) return false;
        size_t length = 0;
        for (size_t i = keyEnd + 1; i < lengthEnd; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') return false;
            length = length * 10 + static_cast<size_t>(bytes[i] - '0');
        }
        const size_t valueAt = lengthEnd + 1;
        // The value is skipped by length, so it may itself contain newlines.
        if (length > bytes.size() || valueAt + length >= bytes.size() || bytes[valueAt + length] != '\n') return false;
        found[key] = bytes.substr(valueAt, length);
        at = valueAt + length + 1;
    }
    *fields = std::move(found);
    return true;
}
