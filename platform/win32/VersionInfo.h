#pragma once
// Version and processor queries. There is no Windows version on Linux: the version record
// comes from a replaceable IPlatformInfo, whose real answer is the fixed 10.0.19041 that the
// program's DPI and naming rules treat as a current system; tests install their own.
// File version resources come from a replaceable IFileVersionSource whose real answer is that
// no file has one (Linux libraries carry none); tests supply versions.

#include <memory>
#include <string>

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

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature = 0;
    DWORD dwStrucVersion = 0;
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    DWORD dwFileFlagsMask = 0;
    DWORD dwFileFlags = 0;
    DWORD dwFileOS = 0;
    DWORD dwFileType = 0;
    DWORD dwFileSubtype = 0;
    DWORD dwFileDateMS = 0;
    DWORD dwFileDateLS = 0;
};

class IFileVersionSource {
public:
    virtual ~IFileVersionSource() = default;
    // False when the named file has no version resource (or is not found).
    virtual bool GetFixedFileInfo(const std::wstring& fileName, VS_FIXEDFILEINFO& info) const = 0;
};

// The process-wide version source; tests replace it, a null argument restores the real one.
// Set it before other threads ask.
const IFileVersionSource& GetFileVersionSource();
void SetFileVersionSourceForTesting(std::unique_ptr<IFileVersionSource> source);

// The size of the file's version block; 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when it has none.
// `handle`, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the version block into `data`; FALSE when there is none or `length` is too small.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void* data);
// Only the root sub-block (a single backslash) is kept: it gives the VS_FIXEDFILEINFO inside `block`.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);
