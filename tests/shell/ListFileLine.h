#pragma once
// One list-file line as a launcher writes it: base64 of the path's UTF-16LE units and a NUL.

#include <string>

#include "CBase64Ex.h"
#include "Utf.h"

namespace shell_testing {

inline std::string ListFileLine(const std::wstring& path) {
    const std::string bytes = win32::EncodeUtf16Le(path) + std::string(2, '\0');
    return CBase64Ex::Encode(bytes.data(), bytes.size());
}

}  // namespace shell_testing
