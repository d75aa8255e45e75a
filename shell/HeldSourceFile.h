#pragma once
// A source file held open while its row exists, as a list holds its files on Windows. Opened
// only when it is a regular file, without ever blocking, and close-on-exec, so no child the
// program starts inherits it. Its calls are named as the file stream it stands in for.

#include <string>

#include "ScopedFd.h"

class HeldSourceFile {
public:
    // Anything but a regular file (missing, a folder, a FIFO or device) stays closed.
    void open(const std::wstring& path);
    bool is_open() const { return m_fd.valid(); }
    void close() { m_fd.Reset(); }
    int fd() const { return m_fd.get(); }

private:
    win32::ScopedFd m_fd;
};
