#pragma once
// A system version for tests, or none (an unreadable version).

#include "VersionInfo.h"

namespace uikit_testing {

class FakePlatformInfo : public IPlatformInfo {
public:
    FakePlatformInfo(bool known, DWORD major, DWORD minor, DWORD build)
        : m_known(known), m_major(major), m_minor(minor), m_build(build) {}
    bool GetVersion(OSVERSIONINFOEXW& info) const override {
        if (!m_known) return false;
        info.dwMajorVersion = m_major;
        info.dwMinorVersion = m_minor;
        info.dwBuildNumber = m_build;
        return true;
    }

private:
    bool m_known;
    DWORD m_major, m_minor, m_build;
};

}  // namespace uikit_testing
