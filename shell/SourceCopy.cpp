/*
 * Copies a source's bytes into an existing file with sendfile, looping until the size read at the
 * start is reached.
 */
#include "SourceCopy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileApi.h"
#include "ScopedFd.h"
#include "SourceFile.h"
#include "Utf.h"

bool CopySourceOver(const std::wstring& source, const std::wstring& output) {
    // Opened before the output, because opening the output truncates it: a missing source leaves
    // the old content alone.
    const win32::ScopedFd from(win32::OpenSourceFile(win32::PathToNative(source)));
    if (!from.valid()) return false;
    // No O_CREAT: only the file that is there already is written.
    const win32::ScopedFd to(::open(win32::PathToNative(output).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!to.valid() || ::fstat(from.get(), &st) != 0) return false;
    off_t offset = 0;
    // sendfile advances `offset` itself, so a partial transfer simply continues. An empty source
    // skips the loop and succeeds.
    while (offset < st.st_size) {
        const ssize_t n = ::sendfile(to.get(), from.get(), &offset, static_cast<size_t>(st.st_size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // the source got shorter meanwhile
            return false;
        }
    }
    return true;
}
