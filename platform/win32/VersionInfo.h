#pragma once
// Version and processor queries. There is no Windows version on Linux: the version record
// comes from a replaceable IPlatformInfo, whose real answer is the fixed 10.0.19041 that the
// program's DPI and naming rules treat as a current system; tests install their own.

#include <memory>

#include "WinTypes.h"

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize = 0;
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    WCHAR szCSDVersion[128] = {};
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
    BYTE wReserved = 0;
};

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture = 0;
    DWORD dwNumberOfProcessors = 0;
};

class IPlatformInfo {
public:
    virtual ~IPlatformInfo() = default;
    // False when no version can be given (RtlGetVersion then fails).
    virtual bool GetVersion(OSVERSIONINFOEXW& info) const = 0;
};

// The process-wide platform info; tests replace it, a null argument restores the real one.
const IPlatformInfo& GetPlatformInfo();
void SetPlatformInfoForTesting(std::unique_ptr<IPlatformInfo> info);

// The entry point the program looks up in "ntdll.dll": 0 on success.
LONG RtlGetVersion(OSVERSIONINFOEXW* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);
