#include "HandOffServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "HandOffFrames.h"
#include "RuntimeDir.h"

namespace {

constexpr const char* kSocketName = "/ZoVIRAzovezidEr.sock";
// A later instance waits this long for a busy first instance to take its frame.
constexpr int kSendTimeoutMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::string CHandOffServer::DefaultSocketPath() {
    const std::string dir = win32::RuntimeDir();
    return dir.empty() ? std::string() : dir + kSocketName;
}

CHandOffServer::CHandOffServer(std::string socketPath, FrameHandler handler, int receiveTimeoutMs)
    : m_path(std::move(socketPath)), m_handler(std::move(handler)), m_timeoutMs(receiveTimeoutMs) {}

CHandOffServer::~CHandOffServer() { Stop(); }

bool CHandOffServer::Start() {
    if (IsRunning()) return true;
    sockaddr_un addr{};
    if (!FillAddress(m_path, addr)) return false;
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    ::unlink(m_path.c_str());
    const bool bound = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Closed to everyone else even where the folder's own mode is looser.
    if (bound) ::chmod(m_path.c_str(), 0600);
    if (!bound || ::listen(m_listen, 5) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (bound) ::unlink(m_path.c_str());
        CloseFd(m_listen);
        CloseFd(m_wake[0]);
        CloseFd(m_wake[1]);
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CHandOffServer::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    const char byte = 1;
    while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    ::unlink(m_path.c_str());
    CloseFd(m_listen);
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
}

bool CHandOffServer::WaitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || m_stop || (fds[1].revents & POLLIN) != 0) return false;
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

void CHandOffServer::AcceptLoop() {
    while (!m_stop) {
        if (!WaitReadable(m_listen, -1)) {
            if (m_stop) break;
            continue;
        }
        const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        // Only this user's processes may hand files over.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
            peer.uid == ::geteuid()) {
            Serve(connection);
        }
        ::close(connection);
    }
}

void CHandOffServer::Serve(int connection) {
    using Clock = std::chrono::steady_clock;
    // Each connection starts clean: a peer that dies mid-frame cannot spoil the next one's.
    HandOffFrameAssembler assembler;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    char buffer[1024];
    while (!m_stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitReadable(connection, static_cast<int>(left))) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        for (std::vector<std::wstring>& arguments : assembler.Feed(buffer, static_cast<size_t>(n))) {
            if (m_handler) m_handler(std::move(arguments));
        }
    }
}

bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath) {
    sockaddr_un addr{};
    if (!FillAddress(socketPath, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string frame = EncodeHandOffFrame(arguments);
    size_t done = 0;
    while (sent && done < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sent = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return sent;
}
