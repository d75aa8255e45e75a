#pragma once
// Reading a small file of the system's or the program's own (a table in /proc or /sys, a
// settings file, an embedded resource's source) in one call. Opened close-on-exec, unlike a
// standard file stream, so a child started meanwhile never inherits it. Not for a user's source
// files: those go through OpenSourceFile.

#include <string>

namespace win32 {

// The file's bytes in `bytes`; false with errno when it cannot be opened or read (then `bytes`
// holds what was read before the failure).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace win32
