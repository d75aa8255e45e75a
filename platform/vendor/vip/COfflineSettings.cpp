#include "COfflineSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwchar>
#include <vector>

#include "Profile.h"
#include "ShellFolders.h"
#include "Utf.h"

namespace offline_services {

namespace {

// Room for the longest value: the RSA key alone is 1624 characters.
constexpr DWORD kValueChars = 8192;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::wstring SettingsPath() {
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE)) return L"";
    return std::wstring(folder) + L"/ZoVIRAzovezidEr/services.ini";
}

std::wstring GetString(const wchar_t* section, const wchar_t* key, const std::wstring& def) {
    const std::wstring path = SettingsPath();
    if (path.empty()) return def;
    std::vector<wchar_t> value(kValueChars, L'\0');
    // A marker default tells "missing" from "empty": an empty value is a real answer.
    constexpr const wchar_t* kMissing = L"\x1f";
    GetPrivateProfileStringW(section, key, kMissing, value.data(), kValueChars, path.c_str());
    const std::wstring text(value.data());
    return text == kMissing ? def : text;
}

int GetInt(const wchar_t* section, const wchar_t* key, int def) {
    const std::wstring text = GetString(section, key, L"");
    if (text.empty()) return def;
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

bool GetBool(const wchar_t* section, const wchar_t* key, bool def) {
    const std::wstring text = GetString(section, key, L"");
    if (text.empty()) return def;
    return std::wcstol(text.c_str(), nullptr, 10) > 0;
}

void Trace(const char* library, const std::string& call) {
    const std::wstring file = GetString(L"TRACE", L"File", L"");
    if (file.empty()) return;
    const FdCloser out{::open(win32::PathToNative(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)};
    if (out.fd < 0) return;
    const std::string line = std::to_string(::getpid()) + " " + library + " " + call + "\n";
    [[maybe_unused]] const ssize_t written = ::write(out.fd, line.data(), line.size());
}

}  // namespace offline_services
