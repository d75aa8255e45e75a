#pragma once
// The record channel of a worker program: its records go to a private copy of its original
// standard output, and every write reaches the driver whole or ends the worker. Header-only,
// for the worker programs beside the executable.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace worker_channel {

// Writes every byte, across partial writes and interruptions. Nobody reads any more (the driver
// is gone or gave up): the worker stops right here, with exit status 3.
inline void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        _exit(3);
    }
}

// The channel's descriptor, a close-on-exec copy of standard output; fds 1 and 2 then point at
// /dev/null, so anything a library prints cannot corrupt the stream. -1 on failure.
inline int SetUp() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return -1;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return -1;
    const bool ok = ::dup2(devNull, STDOUT_FILENO) >= 0 && ::dup2(devNull, STDERR_FILENO) >= 0;
    ::close(devNull);
    return ok ? fd : -1;
}

}  // namespace worker_channel
