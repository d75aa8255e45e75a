#include "SourceCopy.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "FileApi.h"
#include "Utf.h"

bool CopySourceOver(const std::wstring& source, const std::wstring& output) {
    namespace fs = std::filesystem;
    const fs::path from(win32::PathToNative(source));
    const fs::path to(win32::PathToNative(output));
    std::error_code ec;
    const bool copied = fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
    const int copyError = ec.value();
    if (copied && fs::file_size(from, ec) == fs::file_size(to, ec) && !ec) return true;
    if (!output.empty()) DeleteFileW(output.c_str());
    errno = copyError != 0 ? copyError : EIO;
    return false;
}
