#include "PipeApi.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "FdObject.h"
#include "HandleTable.h"

namespace {

class PipeEnd : public win32::FdObject {
public:
    using FdObject::FdObject;
    bool IsPipe() const override { return true; }
};

// The descriptor object for a read or write of `size` bytes, after the checks both share;
// null with the last error set when the call cannot go on.
std::shared_ptr<win32::FdObject> BeginTransfer(HANDLE handle, const void* buffer, DWORD size, DWORD* count,
                                               LPOVERLAPPED overlapped) {
    if (count) *count = 0;
    if (overlapped || (!buffer && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = win32::HandleTable::Instance().Get<win32::FdObject>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// SIGPIPE held back on this thread for one write: a pipe without readers then fails with EPIPE
// instead of ending the process. A SIGPIPE the write itself raised is taken away again.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeBlock() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    void ConsumeRaised() {
        if (m_wasPending) return;
        const timespec zero{};
        while (sigtimedwait(&m_pipe, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

}  // namespace

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD /*size*/) {
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    win32::ScopedFd readEnd(fds[0]);
    win32::ScopedFd writeEnd(fds[1]);
    auto& table = win32::HandleTable::Instance();
    *readPipe = table.Add(std::make_shared<PipeEnd>(std::move(readEnd)));
    *writePipe = table.Add(std::make_shared<PipeEnd>(std::move(writeEnd)));
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped) {
    const auto object = BeginTransfer(file, buffer, bytesToRead, bytesRead, overlapped);
    if (!object) return FALSE;
    if (bytesToRead == 0) return TRUE;
    ssize_t got;
    do {
        got = ::read(object->fd(), buffer, bytesToRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (got == 0 && object->IsPipe()) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (bytesRead) *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped) {
    const auto object = BeginTransfer(file, buffer, bytesToWrite, bytesWritten, overlapped);
    if (!object) return FALSE;
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    SigpipeBlock block;
    while (done < bytesToWrite) {
        const ssize_t put = ::write(object->fd(), data + done, bytesToWrite - done);
        if (put >= 0) {
            done += static_cast<DWORD>(put);
            continue;
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (bytesWritten) *bytesWritten = done;
        if (err == EPIPE) {
            block.ConsumeRaised();
            SetLastError(ERROR_NO_DATA);
            return FALSE;
        }
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}
