#include "HandOffServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "HandOffFrames.h"

namespace {

using Clock = std::chrono::steady_clock;

int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

bool IsOutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

bool IsPeerOfThisUser(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace

// Each connection starts clean: a peer that dies mid-frame cannot spoil another's.
struct CHandOffServer::Connection {
    win32::ScopedFd fd;
    HandOffFrameAssembler assembler;
    Clock::time_point deadline;
    bool done = false;
    size_t received = 0;  // bytes read so far
};

CHandOffServer::CHandOffServer(std::string socketPath, FrameHandler handler, int receiveTimeoutMs)
    : m_path(std::move(socketPath)), m_handler(std::move(handler)), m_timeoutMs(receiveTimeoutMs) {}

CHandOffServer::~CHandOffServer() { Stop(); }

bool CHandOffServer::Start() {
    if (IsRunning()) return true;
    sockaddr_un addr{};
    if (!FillHandOffAddress(m_path, addr)) return false;
    // Non-blocking: a connection gone between poll and accept must not stall the thread.
    win32::ScopedFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listening.valid()) return false;
    ::unlink(m_path.c_str());
    const bool bound = ::bind(listening.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Closed to everyone else even where the folder's own mode is looser.
    if (bound) ::chmod(m_path.c_str(), 0600);
    int wake[2] = {-1, -1};
    if (!bound || ::listen(listening.get(), SOMAXCONN) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        if (bound) ::unlink(m_path.c_str());
        return false;
    }
    m_listen = std::move(listening);
    m_wakeRead.Reset(wake[0]);
    m_wakeWrite.Reset(wake[1]);
    m_spare.Reset(OpenSpare());
    m_stop = false;
    m_thread = std::thread([this] { ServeLoop(); });
    return true;
}

void CHandOffServer::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    const char byte = 1;
    while (::write(m_wakeWrite.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    ::unlink(m_path.c_str());
    m_listen.Reset();
    m_wakeRead.Reset();
    m_wakeWrite.Reset();
    m_spare.Reset();
}

void CHandOffServer::ServeLoop() {
    // Oldest first: at the bound the front makes room.
    std::deque<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<char> buffer(kMaxFrameBytes + 1);
    // Out of descriptors, a waiting connection keeps the socket readable: it is not watched till then.
    Clock::time_point acceptRestsUntil{};
    while (!m_stop) {
        const auto now = Clock::now();
        const bool acceptRests = now < acceptRestsUntil;
        fds.clear();
        fds.push_back({m_wakeRead.get(), POLLIN, 0});
        fds.push_back({m_listen.get(), static_cast<short>(acceptRests ? 0 : POLLIN), 0});
        int timeoutMs = -1;
        if (acceptRests) {
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(acceptRestsUntil - now).count());
        }
        for (const Connection& c : connections) {
            fds.push_back({c.fd.get(), POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            const int leftMs = static_cast<int>(std::max<decltype(left)>(left, 0));
            timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
        }
        const int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0 && errno != EINTR) return;
        if (m_stop || (fds[0].revents & POLLIN) != 0) return;
        const auto after = Clock::now();
        // Indices still match `fds`: the connections change only after this pass.
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) c.done = !Receive(c, buffer);
            if (after >= c.deadline) c.done = true;
        }
        std::erase_if(connections, [](const Connection& c) { return c.done; });
        if ((fds[1].revents & POLLIN) != 0 && !AcceptWaiting(connections, buffer)) {
            acceptRestsUntil = Clock::now() + std::chrono::milliseconds(kAcceptRestMs);
        }
    }
}

bool CHandOffServer::AcceptWaiting(std::deque<Connection>& connections, std::vector<char>& buffer) {
    // Bounded, so a flood of connections cannot hold the thread; the rest come next round.
    bool spareGiven = false;
    for (size_t taken = 0; taken < kMaxConnections && !m_stop;) {
        // Made again once a descriptor is free, though not in the slot just given up.
        if (!spareGiven && !m_spare.valid()) m_spare.Reset(OpenSpare());
        spareGiven = false;
        // accept4 does not pass the listening socket's O_NONBLOCK on.
        win32::ScopedFd fd(::accept4(m_listen.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (!IsOutOfDescriptors(errno)) return true;
            if (!m_spare.valid()) return false;
            // Its slot takes the waiting connection, which is served as any other.
            m_spare.Reset();
            spareGiven = true;
            continue;
        }
        // Only this user's processes may hand files over.
        if (!IsPeerOfThisUser(fd.get())) continue;
        ++taken;
        Connection connection{std::move(fd), {}, Clock::now() + std::chrono::milliseconds(m_timeoutMs), false};
        // A later instance writes its frame right after connecting: most are complete here.
        if (!Receive(connection, buffer)) continue;
        if (connections.size() >= kMaxConnections) connections.pop_front();
        connections.push_back(std::move(connection));
    }
    return true;
}

bool CHandOffServer::Receive(Connection& connection, std::vector<char>& buffer) const {
    // Never more than one byte beyond the bound, which tells an oversized frame.
    const size_t room = std::min(buffer.size(), kMaxFrameBytes + 1 - connection.received);
    const ssize_t n = ::recv(connection.fd.get(), buffer.data(), room, 0);
    if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    connection.received += static_cast<size_t>(n);
    std::vector<std::vector<std::wstring>> frames = connection.assembler.Feed(buffer.data(), static_cast<size_t>(n));
    for (std::vector<std::wstring>& arguments : frames) {
        if (m_stop) return false;
        const char reply = m_handler ? m_handler(std::move(arguments)) : kHandOffTaken;
        // One byte into a connection that has had nothing sent yet: it never blocks.
        (void)::send(connection.fd.get(), &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // One hand-off per connection: a peer that lingers after its frame holds no slot.
    if (!frames.empty()) return false;
    // Larger than any launch: refused before the rest is read, so it costs no memory.
    return connection.received <= kMaxFrameBytes;
}
