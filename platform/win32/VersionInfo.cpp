/*
 * Answers version queries through two process-wide slots, one for the platform and one for file
 * versions, each holding its default implementation until a test swaps it. For a file, a caller
 * asks for the size, copies the block into its own buffer, then gets a pointer into that buffer;
 * the first two steps share ReadFixedInfo, so a bad name or an absent version fails alike in both.
 * The slots have no lock, so a replacement must not overlap a query on another thread.
 */
#include "VersionInfo.h"

#include <unistd.h>

#include <cstring>

namespace {

class RealPlatformInfo : public IPlatformInfo {
public:
    bool GetVersion(OSVERSIONINFOEXW& info) const override {
        info.dwMajorVersion = 10;
        info.dwMinorVersion = 0;
        info.dwBuildNumber = 19041;
        info.dwPlatformId = 2;
        info.wProductType = VER_NT_WORKSTATION;
        return true;
    }
};

// Built on first use, so a query made during another file's static initialisation still finds an
// object.
std::unique_ptr<IPlatformInfo>& Slot() {
    static std::unique_ptr<IPlatformInfo> info = std::make_unique<RealPlatformInfo>();
    return info;
}

class NoFileVersions : public IFileVersionSource {
public:
    bool GetFixedFileInfo(const std::wstring&, VS_FIXEDFILEINFO&) const override { return false; }
};

std::unique_ptr<IFileVersionSource>& VersionSourceSlot() {
    static std::unique_ptr<IFileVersionSource> source = std::make_unique<NoFileVersions>();
    return source;
}

// Our version block: a mark, then the fixed information the root sub-block points at.
constexpr DWORD kVersionBlockMark = 0x52455650;  // "PVER"
// Copied out and read back as raw bytes, so it must stay trivially copyable; a std::string member
// would break that.
struct VersionBlock {
    DWORD mark = kVersionBlockMark;
    VS_FIXEDFILEINFO fixed;
};

bool ReadFixedInfo(LPCWSTR fileName, VS_FIXEDFILEINFO& info) {
    if (fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!GetFileVersionSource().GetFixedFileInfo(fileName, info)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

const IFileVersionSource& GetFileVersionSource() { return *VersionSourceSlot(); }

// Destroys the previous source, so a reference taken earlier from GetFileVersionSource must not be
// used afterwards.
void SetFileVersionSourceForTesting(std::unique_ptr<IFileVersionSource> source) {
    VersionSourceSlot() = source ? std::move(source) : std::make_unique<NoFileVersions>();
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    if (handle) *handle = 0;
    VS_FIXEDFILEINFO info;
    if (!ReadFixedInfo(fileName, info)) return 0;
    return sizeof(VersionBlock);
}

// The lookup comes before the buffer check, so a file without a version reports
// ERROR_RESOURCE_TYPE_NOT_FOUND even when `data` is null. In a larger buffer, the bytes past the
// block stay untouched.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD length, void* data) {
    VersionBlock block;
    if (!ReadFixedInfo(fileName, block.fixed)) return FALSE;
    if (data == nullptr || length < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, &block, sizeof(block));
    return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) return FALSE;
    // Copied rather than read through a cast pointer, since the caller's buffer may lack DWORD
    // alignment.
    DWORD mark = 0;
    std::memcpy(&mark, block, sizeof(mark));
    if (mark != kVersionBlockMark) return FALSE;
    // String tables and translations are not kept.
    if (std::wstring_view(subBlock) != L"\\") return FALSE;
    // The result points into the caller's block, so it lasts only as long as that buffer.
    auto* bytes = static_cast<const unsigned char*>(block);
    *buffer = const_cast<unsigned char*>(bytes + offsetof(VersionBlock, fixed));
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

const IPlatformInfo& GetPlatformInfo() { return *Slot(); }

void SetPlatformInfoForTesting(std::unique_ptr<IPlatformInfo> info) {
    Slot() = info ? std::move(info) : std::make_unique<RealPlatformInfo>();
}

LONG RtlGetVersion(OSVERSIONINFOEXW* info) {
    constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
    constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
    if (!info) return kStatusInvalidParameter;
    // Filled as a local so that a failure leaves the caller's record unchanged. The size field is
    // carried over because the final assignment overwrites the whole structure.
    OSVERSIONINFOEXW v;
    v.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
    if (!GetPlatformInfo().GetVersion(v)) return kStatusNotImplemented;
    *info = v;
    return 0;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#endif
    // sysconf gives -1 on failure, which is reported as one processor.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
}
