/*
 * Answers questions about the system and the program's own place in it. Two separate ways lead to
 * a system name: OsNameFromVersion maps a version record given to it onto a release name, while
 * GetOsName asks the running kernel. QueryRtlVersion stores the version record once, under a
 * mutex, and the path functions report failure by an empty string or false.
 */
#include "SystemInfo.h"

#include <sys/utsname.h>

#include <mutex>
#include <string>

#include "PathSep.h"
#include "Screen.h"
#include "ShellFolders.h"
#include "Utf.h"
#include "VersionInfo.h"
#include "WinTypes.h"

namespace {

// Guards the flag and the record below, which must change together.
std::mutex g_versionMutex;
bool g_versionKnown = false;
OSVERSIONINFOEXW g_version;

}  // namespace

std::wstring OsNameFromVersion(const OSVERSIONINFOEXW& v, unsigned short architecture) {
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    const DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
    // Tested before the major version because Windows 11 still reports 10.0: build 22000 ends
    // here, build 19045 goes on to the next test.
    if (v.dwBuildNumber >= 21996) return L"Microsoft Windows 11";
    if (major == 10 && minor == 0)
        return workstation ? L"Microsoft Windows 10" : L"Microsoft Windows Server 2016 Technical Preview";
    if (major == 6) {
        switch (minor) {
            case 3: return workstation ? L"Microsoft Windows 8.1" : L"Microsoft Windows Server 2012 R2";
            case 2: return workstation ? L"Microsoft Windows 8" : L"Microsoft Windows Server 2012";
            case 1: return workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
            case 0: return workstation ? L"Microsoft Windows Vista" : L"Microsoft Windows Server 2008";
            default: return L"unknown";
        }
    }
    if (major == 5) {
        if (minor == 2) {
            if (workstation && architecture == PROCESSOR_ARCHITECTURE_AMD64)
                return L"Microsoft Windows XP Professional x64 Edition";
            // This answer comes from the running system, not from the record, so the same record
            // can give either name.
            return GetSystemMetrics(SM_SERVERR2) == 0 ? L"Microsoft Windows Server 2003"
                                                      : L"Microsoft Windows Server 2003 R2";
        }
        if (minor == 1) return L"Microsoft Windows XP";
        if (minor == 0) return L"Microsoft Windows 2000";
        return L"unknown";
    }
    if (major == 4) {
        // Version 4.0 is shared by two systems, and only the platform id tells them apart.
        if (minor == 0 && v.dwPlatformId == 2) return L"Microsoft Windows NT 4.0";
        if (minor == 0 && v.dwPlatformId == 1) return L"Microsoft Windows 95";
        if (minor == 10) return L"Microsoft Windows 98";
        if (minor == 90) return L"Microsoft Windows Me";
    }
    return L"unknown";
}

// Only success is remembered; after a failure the next call asks again. The local record keeps a
// failed query from touching the stored one.
bool QueryRtlVersion() {
    std::lock_guard<std::mutex> lock(g_versionMutex);
    if (g_versionKnown) return true;
    OSVERSIONINFOEXW v;
    // The size must be set before the call, since it tells the function which form of the
    // structure it was given.
    v.dwOSVersionInfoSize = sizeof(v);
    if (RtlGetVersion(&v) != 0) return false;
    g_version = v;
    g_versionKnown = true;
    return true;
}

std::wstring GetOsName() {
    // The kernel's own words: the version table names only the other platform's releases.
    utsname u{};
    if (uname(&u) != 0) return L"unknown";
    return win32::DecodeUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
}

std::wstring GetProgramDataDir() {
    wchar_t buf[MAX_PATH + 4] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buf, CSIDL_COMMON_APPDATA, FALSE)) return std::wstring();
    std::wstring dir = buf;
    // Must come before the look at the last character, which an empty string does not have.
    if (dir.empty()) return dir;
    if (dir.back() != kPathSep) dir += kPathSep;
    ToBackslashes(dir);
    return dir;
}

bool GetProgramFilePath(std::wstring& out) {
    wchar_t buf[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // A length equal to the buffer size means the path was cut short, so it is refused and `out`
    // keeps its old value.
    if (n == 0 || n >= static_cast<DWORD>(MAX_PATH)) return false;
    out = buf;
    return true;
}

void ToBackslashes(std::wstring& /*path*/) {}
