#include "VersionInfo.h"

#include <unistd.h>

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

std::unique_ptr<IPlatformInfo>& Slot() {
    static std::unique_ptr<IPlatformInfo> info = std::make_unique<RealPlatformInfo>();
    return info;
}

}  // namespace

const IPlatformInfo& GetPlatformInfo() { return *Slot(); }

void SetPlatformInfoForTesting(std::unique_ptr<IPlatformInfo> info) {
    Slot() = info ? std::move(info) : std::make_unique<RealPlatformInfo>();
}

LONG RtlGetVersion(OSVERSIONINFOEXW* info) {
    constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
    constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
    if (!info) return kStatusInvalidParameter;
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
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
}
