#pragma once
// The offline services' settings file and call trace, for tests that run the service plug-ins
// with a temporary data folder. Header only.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "IniBytes.h"
#include "TempDir.h"

namespace testing_support {

// The program's data folder under the temporary data home.
inline std::filesystem::path ServicesDataFolder(const ScopedDataHome& home) {
    return home.dir().path() / "data" / "ZoVIRAzovezidEr";
}

// <data folder>/services.ini with `text` as UTF-16LE.
inline void WriteServicesIni(const ScopedDataHome& home, const std::wstring& text) {
    home.dir().WriteFile("data/ZoVIRAzovezidEr/services.ini", Utf16LeFile(text));
}

// The same with a [TRACE] section naming `trace` in front of `text`.
inline void WriteServicesIniWithTrace(const ScopedDataHome& home, const std::filesystem::path& trace,
                                      const std::wstring& text) {
    WriteServicesIni(home, L"[TRACE]\r\nFile=" + trace.wstring() + L"\r\n" + text);
}

// This process's trace lines without their process ids; empty when there is no trace.
inline std::string ServiceTrace(const std::filesystem::path& trace) {
    if (!std::filesystem::exists(trace)) return "";
    std::string lines = TempDir::ReadFile(trace);
    const std::string pid = std::to_string(getpid()) + " ";
    for (size_t at = lines.find(pid); at != std::string::npos; at = lines.find(pid, at)) lines.erase(at, pid.size());
    return lines;
}

}  // namespace testing_support
