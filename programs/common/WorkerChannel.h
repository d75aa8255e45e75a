#pragma once
// The worker programs' side of their record streams (WorkerRecords.h): records go to a private
// copy of the original standard output, requests come on standard input. Header-only.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WorkerRecords.h"

namespace workerio {

// Exit status of a worker whose parent stopped reading its records.
constexpr int kParentGone = 3;

// Ties the worker to the driver that started it: a write to a driver that stopped reading fails
// with EPIPE instead of killing us silently, and we end with the driver's thread. False when
// `parent` (the driver's process id in decimal) is not our parent: the driver died before the tie
// took effect and left us to another.
inline bool TieToParent(const char* parent) {
    ::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return std::strtol(parent, nullptr, 10) == static_cast<long>(::getppid());
}

// Caps this process's address space at `bytes`, soft and hard, within the limits it inherited:
// a cap never raises a limit (a hard one below `bytes`, as `ulimit -v` leaves, stays as it is,
// and so does a lower soft one). False when the limits could not be read or set.
inline bool CapAddressSpace(unsigned long long bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
    const rlim_t cap = static_cast<rlim_t>(bytes);
    // RLIM_INFINITY is the largest value: no limit is below any cap.
    if (cap < limit.rlim_max) limit.rlim_max = cap;
    if (cap < limit.rlim_cur) limit.rlim_cur = cap;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Writes every byte to the record channel, across partial writes and interruptions.
inline void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        // Nobody reads any more (the parent is gone or gave up): stop the job right here.
        _exit(kParentGone);
    }
}

inline void SendRecord(int fd, char type, std::string_view payload) {
    std::string record;
    record.reserve(kHeaderSize + payload.size());
    AppendRecord(record, type, payload);
    WriteAll(fd, record);
}

// Records go to a private copy of the original standard output; fds 1 and 2 then point at
// /dev/null, so anything a library prints cannot corrupt the stream. -1 on failure.
inline int SetUpRecordChannel() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return -1;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return -1;
    const bool ok = ::dup2(devNull, STDOUT_FILENO) >= 0 && ::dup2(devNull, STDERR_FILENO) >= 0;
    ::close(devNull);
    return ok ? fd : -1;
}

// The next record of standard input, of one of `types`; `buffer` keeps what came after it. False
// when the input ends first or holds anything else.
inline bool ReadInputRecord(std::string& buffer, Record& record, std::string_view types, uint32_t maxPayload) {
    char chunk[4096];
    for (;;) {
        size_t offset = 0;
        const Take take = TakeRecord(buffer, offset, record, types, maxPayload);
        if (take == Take::kRecord) {
            buffer.erase(0, offset);
            return true;
        }
        if (take == Take::kMalformed) return false;
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace workerio
