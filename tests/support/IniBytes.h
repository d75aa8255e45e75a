#pragma once
// Byte images of INI files as the program's settings files hold them.

#include <string>
#include <string_view>

#include "Utf.h"

namespace testing_support {

// UTF-16LE text with its byte-order mark, as the settings files are kept.
inline std::string Utf16LeFile(std::wstring_view text) { return "\xFF\xFE" + win32::EncodeUtf16Le(text); }

// The same text as UTF-8 with its byte-order mark.
inline std::string Utf8BomFile(std::wstring_view text) { return "\xEF\xBB\xBF" + win32::EncodeUtf8(text); }

}  // namespace testing_support
