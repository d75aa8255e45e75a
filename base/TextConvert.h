#pragma once
// Conversions between the program's string forms and small text utilities.
// Into forms return false and leave `out` untouched on failure; value forms return empty text.
// Every converter stops at the first NUL of its input. Safe on any thread.

#include <exception>
#include <string>

#include "SString.h"
#include "WideFormat.h"

bool Utf8ToWideInto(const std::string& in, std::wstring& out);
bool AnsiToWideInto(const std::string& in, std::wstring& out);
bool OemToWideInto(const std::string& in, std::wstring& out);
bool WideToUtf8Into(const std::wstring& in, std::string& out);
bool WideToOemInto(const std::wstring& in, std::string& out);

std::wstring Utf8ToWideText(const std::string& in);
std::string WideToUtf8(const std::wstring& in);
std::string WideToOem(const std::wstring& in);
std::string AnsiToUtf8(const std::string& in);
std::string Utf8ToOem(const std::string& in);

std::string ToUtf8(const std::wstring& in);
std::wstring FromUtf8(const std::string& in);
std::wstring ExceptionToWide(const std::exception& e);

SStringW Utf8ToSStringW(SStringA in);
SStringW StdUtf8ToSStringW(std::string in);
SStringA SStringWToUtf8(SStringW in);
SStringA SStringWToOem(SStringW in);

// True for non-empty text with at least one byte >= 0x80 whose multi-byte sequences are complete.
bool IsUtf8(const std::string& text);

// Trims the characters of `set` from both ends; empty text or set: unchanged.
std::wstring TrimChars(std::wstring text, const std::wstring& set);
// Trims blanks, then tabs, then CR, then LF, one pass each (a later pass may uncover an earlier kind).
std::wstring TrimWhitespace(std::wstring text);

// `count` characters from A-Z, a-z and 0-9, drawn from the system's secure random source.
std::wstring RandomAlnumString(unsigned count);

// The local time through `format`, which receives year, month, day, hour, minute, second and
// milliseconds as int arguments; empty when formatting fails or needs 260 characters or more.
std::wstring FormatLocalTime(const std::wstring& format);

// printf-style formatting of one argument; empty text when the format does not fit it.
template <class A>
std::wstring FormatWide(const std::wstring& format, const A& argument) {
    return win32::FormatW(format, argument);
}
