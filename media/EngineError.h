#pragma once
// The error record every engine component keeps, the engine's table of Chinese messages for
// FFmpeg's error codes, and the call that fills a record. Safe on any thread (the table is
// constant; a record belongs to its component).

#include <span>
#include <string>

struct EngineError {
    int code = 0;          // FFmpeg error code of the last failure, 0 when none
    std::string function;  // "Class::Method" of the failing operation
    std::string message;   // table message for `code`, else FFmpeg's own text

    // A record holds an error exactly when its message is not empty.
    bool HasError() const { return !message.empty(); }
};

struct ErrorTableRow {
    int code;
    const char* name;     // FFmpeg's constant without its AVERROR_ prefix, or the errno name
    const char* message;  // UTF-8
};

constexpr size_t kEngineErrorTableSize = 65;

// The table in search order.
std::span<const ErrorTableRow> EngineErrorTable();
// The message of the first row holding `code`; null when no row does.
const char* FindEngineErrorMessage(int code);
// The table message for `code`, else FFmpeg's av_strerror text (never empty).
std::string EngineErrorMessage(int code);
// Stores code, message and function name in `record`. Never fails.
void SetEngineError(EngineError& record, int code, const std::string& function);
