#pragma once
// The crash report as the crashed process hands it to the uploader: the form's four fields,
// each "<key>\n<length>\n<bytes>\n" after a header line, closed by "END\n", so a report cut short
// by the dying process is recognised and dropped.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

inline constexpr size_t kCrashReportMaxBytes = 16 * 1024;

// Appends to a fixed buffer without allocating: usable inside a signal handler. Text that does
// not fit is cut (Overflowed() says so); the buffer always stays NUL-terminated.
class CrashReportWriter {
public:
    CrashReportWriter(char* buffer, size_t capacity);

    void Append(const char* bytes, size_t count);
    void AppendText(const char* text);
    void AppendDecimal(uint64_t value);
    // `digits` hexadecimal digits at least, lower or upper case.
    void AppendHex(uint64_t value, int digits, bool upper);
    // One field of the report; a value too long for the rest of the buffer is shortened so
    // that the report stays well formed.
    void AppendField(const char* key, const char* value);
    void Begin();
    void End();

    size_t Size() const { return m_size; }
    bool Overflowed() const { return m_overflow; }

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_overflow = false;
};

// The fields of a complete report; false for anything cut short or malformed.
bool DecodeCrashReport(const std::string& bytes, std::map<std::string, std::string>* fields);

// strlen without the C library's locale or allocation concerns, for the handler.
size_t CrashTextLength(const char* text);
