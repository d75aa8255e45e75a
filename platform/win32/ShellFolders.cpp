/*
 * Works out the desktop folder, the data folder and the executable's path as native strings, then
 * converts them to wide text for the caller's buffer. The desktop comes from the user's XDG
 * settings, with DesktopDir reading the file that ConfigHome locates and falling back to a folder
 * under the home. An empty string from these helpers means "unknown", which
 * SHGetSpecialFolderPathW turns into an error.
 */
#include "ShellFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <sstream>
#include <string>

#include "DataHome.h"
#include "ReadWholeFile.h"
#include "Utf.h"

namespace {

using win32::DataHome;
using win32::HomeDir;

std::string ConfigHome() {
    // A relative value is ignored, as the XDG rules ask, and the default is used.
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/') return v;
    const std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.config";
}

// XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/Desktop" form), else ~/Desktop.
std::string DesktopDir() {
    const std::string home = HomeDir();
    const std::string config = ConfigHome();
    if (!config.empty()) {
        std::string text;
        (void)win32::ReadWholeFile(config + "/user-dirs.dirs", text);  // none: the default below
        std::istringstream in(text);
        std::string line;
        const std::string key = "XDG_DESKTOP_DIR=\"";
        while (std::getline(in, line)) {
            // Only a line starting with the key counts, so commented-out or indented entries are
            // skipped.
            if (line.rfind(key, 0) != 0) continue;
            std::string value = line.substr(key.size());
            const size_t end = value.find('"');
            if (end == std::string::npos) break;
            value.resize(end);
            // With home /home/u, the value $HOME/Desk becomes /home/u/Desk: the five characters of
            // $HOME are cut and the rest kept.
            if (value.rfind("$HOME", 0) == 0) {
                if (home.empty()) break;
                value = home + value.substr(5);
            }
            // The first matching line decides: if its value is not absolute, the search stops and
            // the default applies.
            if (!value.empty() && value[0] == '/') return value;
            break;
        }
    }
    return home.empty() ? std::string() : home + "/Desktop";
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND /*owner*/, LPWSTR path, int csidl, BOOL create) {
    if (!path) return FALSE;
    // Cleared first, so every later failure leaves the caller an empty string.
    path[0] = L'\0';
    std::string folder;
    switch (csidl) {
        case CSIDL_DESKTOP: folder = DesktopDir(); break;
        case CSIDL_COMMON_APPDATA: folder = DataHome(); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    folder = StripTrailingSlashes(folder);
    if (create) {
        std::error_code ec;
        // The error_code form reports failure without a filesystem_error; the path is returned
        // either way.
        std::filesystem::create_directories(folder, ec);
    }
    const std::wstring wide = win32::PathFromNative(folder);
    // Using >= keeps room for the terminating null.
    if (wide.size() >= static_cast<size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::wmemcpy(path, wide.c_str(), wide.size() + 1);
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
    if (module != nullptr || !path || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        SetLastErrorFromErrno(ec.value());
        return 0;
    }
    const std::wstring wide = win32::PathFromNative(exe.string());
    // A full copy returns less than `size`, so a result equal to `size` marks truncation: for
    // /opt/app and size 5, the buffer gets /opt and the call returns 5.
    if (wide.size() >= size) {
        std::wmemcpy(path, wide.c_str(), size - 1);
        path[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(path, wide.c_str(), wide.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}
