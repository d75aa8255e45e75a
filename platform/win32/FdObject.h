#pragma once
// A kernel object that is one open file descriptor; ReadFile and WriteFile work on any of them.
// The descriptor closes when the last holder lets go, so a read in progress on another thread
// keeps it open even after CloseHandle.

#include "KernelObject.h"
#include "ScopedFd.h"

namespace win32 {

class FdObject : public KernelObject {
public:
    explicit FdObject(ScopedFd fd) : m_fd(std::move(fd)) {}

    int fd() const { return m_fd.get(); }
    // Windows fails a read at the end of a pipe whose writers are gone (ERROR_BROKEN_PIPE), while
    // the end of a file is a successful read of nothing.
    virtual bool IsPipe() const { return false; }

private:
    ScopedFd m_fd;
};

}  // namespace win32
