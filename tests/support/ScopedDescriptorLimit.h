#pragma once
// Lowers this process's soft limit of open files for a scope, as in a program whose descriptors
// are nearly used up: at most `spare` more can be opened (none with 0, every open then failing
// with EMFILE; numbers closed later can be opened again). The descriptors already open stay
// usable; the old limit comes back at the end.
// The limit is the whole process's: keep the scope to the calls under test.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {

class ScopedDescriptorLimit {
public:
    explicit ScopedDescriptorLimit(rlim_t spare) {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        // The lowest free number: every number below it is taken, so only `spare` numbers are left
        // below the new limit.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0) return;
        ::close(lowest);
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(lowest) + spare;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    // No open succeeds at all, not even into a number a close frees meanwhile: the limit is 0.
    struct NoneEvenAfterCloses {};
    explicit ScopedDescriptorLimit(NoneEvenAfterCloses) {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = 0;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

    bool lowered() const { return m_lowered; }

private:
    rlimit m_old{};
    bool m_lowered = false;
};

}  // namespace testing_support
