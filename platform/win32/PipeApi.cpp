#include "PipeApi.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>

#include "FdObject.h"
#include "HandleTable.h"
#include "RuntimeDir.h"
#include "Utf.h"

namespace {

class PipeEnd : public win32::FdObject {
public:
    using FdObject::FdObject;
    bool IsPipe() const override { return true; }
};

// The server end of a named pipe: the listening socket and, once a peer connected, its one client.
class NamedPipeServer : public win32::KernelObject {
public:
    NamedPipeServer(win32::ScopedFd listener, std::string path, ino_t inode)
        : m_listener(std::move(listener)), m_path(std::move(path)), m_inode(inode) {}
    ~NamedPipeServer() override;
    NamedPipeServer(const NamedPipeServer&) = delete;
    NamedPipeServer& operator=(const NamedPipeServer&) = delete;

    // The connected client, taking a waiting peer when there is none yet; null without one.
    std::shared_ptr<win32::FdObject> Client();

private:
    std::mutex m_mutex;
    win32::ScopedFd m_listener;  // non-blocking, so looking for a peer never waits
    const std::string m_path;
    const ino_t m_inode;
    std::shared_ptr<win32::FdObject> m_client;
};

NamedPipeServer::~NamedPipeServer() {
    // Only the socket this server bound: a file put there since is not ours to remove.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode) ::unlink(m_path.c_str());
}

bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

std::shared_ptr<win32::FdObject> NamedPipeServer::Client() {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_client) {
        win32::ScopedFd peer(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return nullptr;
        }
        // The folder is closed to others, but root can still reach in.
        if (PeerIsThisUser(peer.get())) m_client = std::make_shared<PipeEnd>(std::move(peer));
    }
    return m_client;
}

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A socket file nobody listens on any more (its server died without removing it). The probe
// does not wait: a live server whose queue is full (it takes nobody now) answers EAGAIN at once.
bool IsStaleSocket(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    win32::ScopedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe.valid()) return false;
    const sockaddr_un address = SocketAddress(path);
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
           errno == ECONNREFUSED;
}

// Binds `fd` at `path`, replacing a stale socket file; false with the last error set.
bool BindPipeSocket(int fd, const std::string& path) {
    const sockaddr_un address = SocketAddress(path);
    const auto bind = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0; };
    if (bind()) return true;
    if (errno == EADDRINUSE && IsStaleSocket(path) && ::unlink(path.c_str()) == 0 && bind()) return true;
    // The probe of a live server leaves its own errno: the name is still in use.
    if (errno == EADDRINUSE || errno == EAGAIN) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    SetLastErrorFromErrno(errno);
    return false;
}

// The descriptor object for a read or write of `size` bytes, after the checks both share;
// null with the last error set when the call cannot go on.
std::shared_ptr<win32::FdObject> BeginTransfer(HANDLE handle, const void* buffer, DWORD size, DWORD* count,
                                               LPOVERLAPPED overlapped) {
    if (count) *count = 0;
    if (overlapped || (!buffer && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto& table = win32::HandleTable::Instance();
    if (const auto server = table.Get<NamedPipeServer>(handle)) {
        auto client = server->Client();
        if (!client) SetLastError(ERROR_PIPE_LISTENING);
        return client;
    }
    auto object = table.Get<win32::FdObject>(handle);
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

// A write that failed with `err`, as WriteFile reports it: a pipe nobody reads any more is
// ERROR_NO_DATA, and its SIGPIPE, held back by `block`, is taken.
BOOL WriteFailed(int err, SigpipeBlock& block) {
    if (err == EPIPE) {
        block.ConsumeRaised();
        SetLastError(ERROR_NO_DATA);
        return FALSE;
    }
    SetLastErrorFromErrno(err);
    return FALSE;
}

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
        return WriteFailed(err, block);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

namespace win32 {

BOOL WritePipeNow(HANDLE writeEnd, const void* buffer, DWORD size, DWORD* written) {
    const auto object = BeginTransfer(writeEnd, buffer, size, written, nullptr);
    if (!object) return FALSE;
    const int fd = object->fd();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (size == 0) return TRUE;
    SigpipeBlock block;
    ssize_t put;
    do {
        put = ::write(fd, buffer, size);
    } while (put < 0 && errno == EINTR);
    if (put >= 0) {
        if (written) *written = static_cast<DWORD>(put);
        return TRUE;
    }
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) return TRUE;
    return WriteFailed(err, block);
}

std::string NamedPipePath(LPCWSTR name) {
    constexpr std::wstring_view kPrefix = L"\\\\.\\pipe\\";
    const std::wstring_view text = name ? std::wstring_view(name) : std::wstring_view();
    if (!text.starts_with(kPrefix) || text.size() == kPrefix.size() ||
        text.find_first_of(L"/\\", kPrefix.size()) != std::wstring_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    const std::string dir = RuntimeDir();
    if (dir.empty()) return {};
    std::string path = dir + "/" + EncodeUtf8(text.substr(kPrefix.size())) + ".pipe";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    return path;
}

}  // namespace win32

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD /*openMode*/, DWORD pipeMode, DWORD /*maxInstances*/,
                        DWORD /*outBufferSize*/, DWORD /*inBufferSize*/, DWORD /*defaultTimeOut*/,
                        LPSECURITY_ATTRIBUTES /*attributes*/) {
    if (pipeMode & PIPE_TYPE_MESSAGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = win32::NamedPipePath(name);
    if (path.empty()) return INVALID_HANDLE_VALUE;
    win32::ScopedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) {
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    if (!BindPipeSocket(listener.get(), path)) return INVALID_HANDLE_VALUE;
    struct stat st {};
    if (::listen(listener.get(), 1) != 0 || ::lstat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        ::unlink(path.c_str());
        return INVALID_HANDLE_VALUE;
    }
    return win32::HandleTable::Instance().Add(std::make_shared<NamedPipeServer>(std::move(listener), path, st.st_ino));
}

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvail,
                   DWORD* bytesLeftThisMessage) {
    if (bytesRead) *bytesRead = 0;
    if (totalBytesAvail) *totalBytesAvail = 0;
    if (bytesLeftThisMessage) *bytesLeftThisMessage = 0;
    const auto server = win32::HandleTable::Instance().Get<NamedPipeServer>(pipe);
    if (!server) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto client = server->Client();
    if (!client) {
        SetLastError(ERROR_BAD_PIPE);
        return FALSE;
    }
    int waiting = 0;
    if (::ioctl(client->fd(), FIONREAD, &waiting) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (waiting == 0) {
        char probe;
        if (::recv(client->fd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        return TRUE;
    }
    if (totalBytesAvail) *totalBytesAvail = static_cast<DWORD>(waiting);
    if (!buffer || bufferSize == 0) return TRUE;
    ssize_t got;
    do {
        got = ::recv(client->fd(), buffer, std::min<size_t>(bufferSize, static_cast<size_t>(waiting)), MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (bytesRead) *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}
