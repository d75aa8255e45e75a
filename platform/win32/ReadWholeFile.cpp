/*
 * Reads in 16 KB chunks until read reports end of file and does not ask for the size first, since
 * /proc files report zero.
 */
#include "ReadWholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ScopedFd.h"

namespace win32 {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return false;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0) {
            // A signal interrupted the read before any byte arrived.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace win32
