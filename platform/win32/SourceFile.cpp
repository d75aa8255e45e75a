#include "SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ScopedFd.h"

namespace win32 {

namespace {

SourceKind KindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return SourceKind::kRegular;
    if (S_ISDIR(st.st_mode)) return SourceKind::kFolder;
    return SourceKind::kSpecial;
}

int ErrnoFor(SourceKind kind) {
    switch (kind) {
        case SourceKind::kFolder: return EISDIR;
        case SourceKind::kSpecial: return ENXIO;
        default: return ENOENT;
    }
}

}  // namespace

SourceKind ClassifySource(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return SourceKind::kMissing;
    return KindOf(st);
}

int OpenSourceFile(const std::string& path) {
    const SourceKind before = ClassifySource(path);
    if (before != SourceKind::kRegular) {
        errno = ErrnoFor(before);
        return -1;
    }
    // O_NONBLOCK: a FIFO swapped in after the stat opens at once instead of waiting for a writer.
    ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ErrnoFor(KindOf(st));
        return -1;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
    return fd.release();
}

SourceStream::SourceStream(const std::string& path)
    : std::istream(nullptr), m_buffer(OpenSourceFile(path), std::ios::in | std::ios::binary) {
    // The buffer owns the descriptor; a refused file leaves it closed and the stream failed.
    rdbuf(&m_buffer);
    if (!m_buffer.is_open()) setstate(std::ios::failbit);
}

}  // namespace win32
