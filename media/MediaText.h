#pragma once
// Text and file helpers shared by the engine's parts. WideToUtf8 and WideToOem come from the
// foundation library (TextConvert.h); the OEM code page is UTF-8 here, and invalid UTF-8 decodes
// to U+FFFD. Safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "TextConvert.h"

// UTF-8 to wide text; stops at the first NUL, never fails.
std::wstring Utf8ToWide(const std::string& text);
// The same from the OEM code page.
std::wstring OemToWide(const std::string& text);

// The text after the last '.', empty when there is none or it stands before the last '/'.
std::wstring GetExtensionW(const std::wstring& path);
std::string GetExtensionA(const std::string& path);
// The size of the file in bytes; 0 when it can't be opened for reading (folders included).
int64_t GetFileSize64(const std::wstring& path);
// Pieces between delimiters in order, empty pieces kept; empty delimiter: no pieces.
std::vector<std::wstring> SplitWide(const std::wstring& text, const std::wstring& delimiter);
// Lower-cased (ASCII rule) input extension with its demuxer aliases: "mpeg" -> "mpg",
// "wma"/"asf" -> "wmv", "ts"/"m2t"/"m2ts"/"mts" -> "mpegts".
std::string NormalizeInputExtension(const std::string& extension);
