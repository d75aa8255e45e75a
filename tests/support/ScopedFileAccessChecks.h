#pragma once
// Makes the kernel's file permission bits hold for the calling thread while it lives, also when
// the tests run as root (as CI does): the thread's effective CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH are dropped, and given back at the end. Capabilities belong to a thread,
// so what other threads do is unchanged. Test thread only.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

class ScopedFileAccessChecks {
public:
    ScopedFileAccessChecks() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~ScopedFileAccessChecks() {
        if (m_dropped) ::syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedFileAccessChecks(const ScopedFileAccessChecks&) = delete;
    ScopedFileAccessChecks& operator=(const ScopedFileAccessChecks&) = delete;

    // The permission bits now hold for this thread.
    bool Hold() const {
        return m_dropped || (m_saved[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) == 0;
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

}  // namespace testing_support
