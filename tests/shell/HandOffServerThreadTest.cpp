#include "HandOffServer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HandOffFrames.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Frames = std::vector<std::vector<std::wstring>>;

int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed `fd`, after the one-byte answer to a frame if one came; waits
// at most `limitMs` a read, a bound that only turns a connection the server keeps into a failure
// instead of a hung test.
bool ClosedByServer(int fd, int limitMs = 20 * 1000) {
    for (int reads = 0; reads < 2; ++reads) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) != 1) return false;
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n != 1) return false;
    }
    return false;
}

// Sends all of `bytes` on a blocking socket; the count sent before the peer hung up.
size_t SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The threads of this process.
std::vector<std::string> Threads() {
    std::vector<std::string> tasks;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) tasks.push_back(entry.path().filename());
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

// The processor time a thread has used, in clock ticks (user and system), read from its stat
// file open as `statFd` (read again from its start, so no descriptor is needed); -1 on failure.
long ThreadTicks(int statFd) {
    char buffer[1024];
    const ssize_t n = ::pread(statFd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return -1;
    const std::string stat(buffer, static_cast<size_t>(n));
    // Fields 14 and 15, counted after the name's closing parenthesis (field 2).
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stol(field);
    }
    return ticks;
}

// Every descriptor this process may still open, taken (dups of one), so the next open or accept
// fails with EMFILE; all given back when it goes.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        // A low limit keeps the table small; it must lie above every descriptor open now.
        int highest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        rlimit lower = m_limit;
        lower.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, static_cast<rlim_t>(highest) + 64);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            m_fds.push_back(fd);
        }
    }
    ~DescriptorsUsedUp() {
        for (const int fd : m_fds) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool Full() const { return !m_fds.empty() && ::dup(0) < 0 && errno == EMFILE; }

private:
    rlimit m_limit{};
    std::vector<int> m_fds;
};

// A frame of `bytes` bytes (even, at least that of the word and the marks).
std::string FrameOfSize(size_t bytes) {
    const size_t overhead = EncodeHandOffFrame({L"compresspdf", L""}).size();
    return EncodeHandOffFrame({L"compresspdf", std::wstring((bytes - overhead) / 2, L'n')});
}

// A server on a socket in a fresh folder, collecting the frames it is handed.
class HandOffServerThreadTest : public ::testing::Test {
protected:
    std::unique_ptr<CHandOffServer> MakeServer(int timeoutMs) {
        return std::make_unique<CHandOffServer>(SocketPath(), [this](std::vector<std::wstring> args) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(std::move(args));
            m_changed.notify_all();
            return kHandOffTaken;
        }, timeoutMs);
    }
    // Forgets the frames so far and starts a server that no time-out ends during a test.
    std::unique_ptr<CHandOffServer> StartFreshServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.clear();
        }
        auto server = MakeServer(24 * 3600 * 1000);
        server->Start();
        return server;
    }
    std::string SocketPath() const { return (m_dir.path() / "s.sock").string(); }
    // Waits for the `count`-th frame; the bound only turns a lost frame into a failure.
    Frames WaitFrames(size_t count) { return WaitFramesFor(count, std::chrono::seconds(300)); }
    // As WaitFrames, but gives up after `limit` so a server that serves one peer after another
    // fails the test instead of holding it.
    Frames WaitFramesFor(size_t count, std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_frames.size() >= count; });
        return m_frames;
    }

    testing_support::TempDir m_dir;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Frames m_frames;
};

TEST_F(HandOffServerThreadTest, FramesOfLaterInstancesArriveInOrder) {
    // A frame of megabytes read under ThreadSanitizer on a loaded machine may take longer than a
    // real hand-off's receive time; this test is about order and size, not the time-out.
    auto server = MakeServer(600 * 1000);
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(fs::status(SocketPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The largest frame a connection may give.
    const std::wstring big((CHandOffServer::kMaxFrameBytes - EncodeHandOffFrame({L"pdf2image", L""}).size()) / 2, L'q');
    EXPECT_TRUE(HandOffToFirstInstance({L"compresspdf", L"a.txt"}, SocketPath()));
    EXPECT_TRUE(HandOffToFirstInstance({}, SocketPath()));
    EXPECT_TRUE(HandOffToFirstInstance({L"pdf2image", big}, SocketPath()));
    const Frames frames = WaitFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (std::vector<std::wstring>{L"compresspdf", L"a.txt"}));
    EXPECT_EQ(frames[1], std::vector<std::wstring>{L""});
    ASSERT_EQ(frames[2].size(), 2u);
    EXPECT_EQ(frames[2][1].size(), big.size());
    server->Stop();
    EXPECT_FALSE(fs::exists(SocketPath()));
    EXPECT_FALSE(HandOffToFirstInstance({L"compresspdf", L"a.txt"}, SocketPath()));
}

// A later instance returns only with the first instance's answer, given once its handler has
// the frame: taken, or refused with the reason it hears.
TEST_F(HandOffServerThreadTest, ALaterInstanceReturnsWithTheAnswerItsFrameWasGiven) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    char answer = kHandOffTaken;
    CHandOffServer server(SocketPath(), [&](std::vector<std::wstring>) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return release; });
        return answer;
    });
    ASSERT_TRUE(server.Start());
    const struct {
        char answer;
        HandOffResult result;
    } kCases[] = {{kHandOffTaken, HandOffResult::Taken},
                  {kHandOffRefusedBusy, HandOffResult::RefusedBusy},
                  {kHandOffRefusedClosing, HandOffResult::RefusedClosing},
                  {'?', HandOffResult::NoAnswer}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = false;
            answer = c.answer;
        }
        std::atomic<bool> returned{false};
        HandOffResult result = HandOffResult::NoListener;
        std::thread later([&] {
            result = SendHandOff({L"compresspdf", L"a.lst"}, SocketPath());
            returned = true;
        });
        // Held in the handler: no answer yet, so the later instance waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(returned);
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        later.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(HandOffFailureText(result).empty(), c.result == HandOffResult::Taken);
    }
    server.Stop();
    EXPECT_EQ(SendHandOff({L"compresspdf", L"a.lst"}, SocketPath()), HandOffResult::NoListener);
}

TEST_F(HandOffServerThreadTest, AConnectionThatDiesMidFrameDoesNotSpoilTheNext) {
    auto server = MakeServer(CHandOffServer::kDefaultReceiveTimeoutMs);
    ASSERT_TRUE(server->Start());
    const int fd = Connect(SocketPath());
    ASSERT_GE(fd, 0);
    const std::string half = EncodeHandOffFrame({L"compressimage", L"x"}).substr(0, 13);
    ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
    ::close(fd);
    ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"b.txt"}, SocketPath()));
    EXPECT_EQ(WaitFrames(1), (Frames{{L"compresspdf", L"b.txt"}}));
}

TEST_F(HandOffServerThreadTest, SilentPeersDoNotDelayALaterPeersFrame) {
    using Clock = std::chrono::steady_clock;
    // A receive time-out far beyond any answer on a busy machine: a later peer served after the
    // silent ones waits at least one of them.
    constexpr auto kReceiveTimeout = std::chrono::seconds(120);
    auto server = MakeServer(static_cast<int>(std::chrono::milliseconds(kReceiveTimeout).count()));
    ASSERT_TRUE(server->Start());
    // Each holds half a frame and its socket open; served one after another they would keep a
    // later peer waiting for their receive time-outs.
    const std::string half = EncodeHandOffFrame({L"compressimage", L"x"}).substr(0, 13);
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) {
        const int fd = Connect(SocketPath());
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
    }
    const auto start = Clock::now();
    ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"e.txt"}, SocketPath()));
    EXPECT_EQ(WaitFramesFor(1, kReceiveTimeout / 2), (Frames{{L"compresspdf", L"e.txt"}}));
    // Far below one receive time-out, let alone ten.
    EXPECT_LT(Clock::now() - start, kReceiveTimeout / 2);
    for (int fd : silent) ::close(fd);
}

TEST_F(HandOffServerThreadTest, APeerBeyondTheBoundIsServedWhenAConnectionEnds) {
    // No time-out frees a slot here: only a peer that hangs up does.
    auto server = MakeServer(24 * 3600 * 1000);
    ASSERT_TRUE(server->Start());
    std::vector<int> silent;
    for (size_t i = 0; i < CHandOffServer::kMaxConnections; ++i) {
        silent.push_back(Connect(SocketPath()));
        ASSERT_GE(silent.back(), 0);
    }
    // Queued by the kernel until a slot is free; the frame waits in the socket meanwhile.
    ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"f.txt"}, SocketPath()));
    ::close(silent.back());
    silent.pop_back();
    EXPECT_EQ(WaitFramesFor(1, std::chrono::seconds(60)), (Frames{{L"compresspdf", L"f.txt"}}));
    server->Stop();
    for (int fd : silent) ::close(fd);
}

// No time-out frees a slot here, so only the way connections are kept can let the real
// hand-off through: a peer that gave its frame is closed, the oldest unfinished one makes room.
TEST_F(HandOffServerThreadTest, StalledPeersBeyondTheBoundDoNotHoldARealHandOffBack) {
    const std::string frame = EncodeHandOffFrame({L"compressimage", L"peer.txt"});
    const struct {
        const char* name;
        std::string sent;  // what each stalled peer writes before it waits, its socket open
        size_t frames;     // frames the stalled peers give in all
    } kRows[] = {
        {"silent peers", "", 0},
        {"half a frame each", frame.substr(0, 13), 0},
        {"a frame each, never reading or closing", frame, 100},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        auto server = StartFreshServer();
        ASSERT_TRUE(server->IsRunning());
        std::vector<int> stalled;
        for (int i = 0; i < 100; ++i) {
            const int fd = Connect(SocketPath());
            ASSERT_GE(fd, 0);
            stalled.push_back(fd);
            if (!row.sent.empty()) {
                ASSERT_EQ(::send(fd, row.sent.data(), row.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(row.sent.size()));
            }
        }
        ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"real.txt"}, SocketPath()));
        const Frames frames = WaitFramesFor(row.frames + 1, std::chrono::seconds(20));
        EXPECT_EQ(frames.size(), row.frames + 1);
        EXPECT_NE(std::find(frames.begin(), frames.end(), std::vector<std::wstring>{L"compresspdf", L"real.txt"}),
                  frames.end());
        server->Stop();
        for (int fd : stalled) ::close(fd);
    }
}

// No time-out frees a slot here: the server holds no more than its bound of silent peers, the
// oldest going first.
TEST_F(HandOffServerThreadTest, SilentPeersBeyondTheBoundCloseTheOldest) {
    auto server = MakeServer(24 * 3600 * 1000);
    ASSERT_TRUE(server->Start());
    std::vector<int> silent;
    for (size_t i = 0; i < 3 * CHandOffServer::kMaxConnections; ++i) {
        silent.push_back(Connect(SocketPath()));
        ASSERT_GE(silent.back(), 0);
    }
    for (size_t i = 0; i < 2 * CHandOffServer::kMaxConnections; ++i) {
        ASSERT_TRUE(ClosedByServer(silent[i])) << "peer " << i;
    }
    server->Stop();
    for (int fd : silent) ::close(fd);
}

// The peer never hangs up and no time-out ends the connection: only its complete frame does,
// whether it came with the connection or after the server took it.
TEST_F(HandOffServerThreadTest, AConnectionIsClosedOnceItsFrameIsComplete) {
    const std::string frame = EncodeHandOffFrame({L"compresspdf", L"done.txt"});
    for (const bool afterTaken : {false, true}) {
        SCOPED_TRACE(afterTaken ? "frame ended after the connection was taken" : "frame sent with the connection");
        auto server = StartFreshServer();
        ASSERT_TRUE(server->IsRunning());
        const int peer = Connect(SocketPath());
        ASSERT_GE(peer, 0);
        const size_t first = afterTaken ? 13 : frame.size();
        ASSERT_EQ(SendAll(peer, frame.substr(0, first)), first);
        size_t expected = 1;
        if (afterTaken) {
            // Connections are taken in order: once a later peer's frame is in, so is this one.
            ASSERT_TRUE(HandOffToFirstInstance({L"compressvideo", L"later.txt"}, SocketPath()));
            ASSERT_EQ(WaitFramesFor(1, std::chrono::seconds(60)).size(), 1u);
            ASSERT_EQ(SendAll(peer, frame.substr(first)), frame.size() - first);
            expected = 2;
        }
        const Frames frames = WaitFramesFor(expected, std::chrono::seconds(60));
        EXPECT_EQ(frames.back(), (std::vector<std::wstring>{L"compresspdf", L"done.txt"}));
        EXPECT_TRUE(ClosedByServer(peer));
        server->Stop();
        ::close(peer);
    }
}

// More than a launch's frame can hold is refused as it comes: the connection is closed without
// the rest being read (also when the peer then falls silent, holding its slot until the time-out
// otherwise), nothing is handed on, and later peers are served as usual.
TEST_F(HandOffServerThreadTest, AFrameLargerThanALaunchIsRefusedAsItArrives) {
    const struct {
        const char* name;
        size_t bytes;
        size_t sent;  // of the frame's bytes, before the peer falls silent; 0: all
        bool handed;
    } kRows[] = {
        {"at the bound", CHandOffServer::kMaxFrameBytes, 0, true},
        {"just over the bound", CHandOffServer::kMaxFrameBytes + 2, 0, false},
        {"one byte over the bound, then silent", CHandOffServer::kMaxFrameBytes + 2,
         CHandOffServer::kMaxFrameBytes + 1, false},
        {"16 MB, beyond any socket buffer", 16u * 1024u * 1024u, 0, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        auto server = StartFreshServer();
        ASSERT_TRUE(server->IsRunning());
        std::string frame = FrameOfSize(row.bytes);
        ASSERT_EQ(frame.size(), row.bytes);
        if (row.sent != 0) frame.resize(row.sent);
        const int peer = Connect(SocketPath());
        ASSERT_GE(peer, 0);
        const size_t sent = SendAll(peer, frame);
        // A frame that outgrows the socket buffers cannot all be sent when the server stops reading.
        if (row.bytes > 1024u * 1024u) { EXPECT_LT(sent, frame.size()); }
        EXPECT_TRUE(ClosedByServer(peer));
        ::close(peer);
        ASSERT_TRUE(HandOffToFirstInstance({L"compressvideo", L"next.txt"}, SocketPath()));
        const Frames frames = WaitFramesFor(row.handed ? 2 : 1, std::chrono::seconds(60));
        ASSERT_EQ(frames.size(), row.handed ? 2u : 1u);
        // Compared whole, so a refused frame's kilobytes are not printed.
        EXPECT_TRUE(frames.back() == (std::vector<std::wstring>{L"compressvideo", L"next.txt"}));
        server->Stop();
    }
}

TEST_F(HandOffServerThreadTest, ASilentPeerIsClosedAfterTheReceiveTimeOut) {
    auto server = MakeServer(200);
    ASSERT_TRUE(server->Start());
    const int silent = Connect(SocketPath());
    ASSERT_GE(silent, 0);
    // Blocks until the server gives up on the connection.
    char byte = 0;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
    ::close(silent);
    ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"c.txt"}, SocketPath()));
    EXPECT_EQ(WaitFrames(1).size(), 1u);
}

TEST_F(HandOffServerThreadTest, StoppingDoesNotWaitForASilentPeer) {
    // A receive time-out far beyond the test's own: only closing the connection ends it.
    auto server = MakeServer(24 * 3600 * 1000);
    ASSERT_TRUE(server->Start());
    const int peer = Connect(SocketPath());
    ASSERT_GE(peer, 0);
    // A frame first, so the server is known to serve this connection when it stops.
    const std::string frame = EncodeHandOffFrame({L"compressvideo", L"d.txt"});
    ASSERT_EQ(::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    WaitFrames(1);
    server->Stop();
    EXPECT_TRUE(ClosedByServer(peer));
    ::close(peer);
}

TEST_F(HandOffServerThreadTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    auto server = MakeServer(CHandOffServer::kDefaultReceiveTimeoutMs);
    ASSERT_TRUE(server->Start());
    // Opened on purpose, so that only the peer check stands in the way.
    fs::permissions(m_dir.path(), fs::perms::all);
    fs::permissions(SocketPath(), fs::perms::all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        const int fd = Connect(SocketPath());
        if (fd < 0) ::_exit(3);
        const std::string f = EncodeHandOffFrame({L"compresspdf", L"evil.txt"});
        ::send(fd, f.data(), f.size(), MSG_NOSIGNAL);
        char byte = 0;
        // The server hangs up at once.
        ::_exit(::recv(fd, &byte, 1, 0) == 0 || errno == ECONNRESET ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The peer saw the hang-up before it ended, so its frame can no longer arrive.
    ASSERT_TRUE(HandOffToFirstInstance({L"compresspdf", L"mine.txt"}, SocketPath()));
    EXPECT_EQ(WaitFrames(1), (Frames{{L"compresspdf", L"mine.txt"}}));
}

TEST_F(HandOffServerThreadTest, ASocketPathTooLongFailsToStart) {
    CHandOffServer server(std::string(200, 'x'), nullptr);
    EXPECT_FALSE(server.Start());
    EXPECT_FALSE(server.IsRunning());
}

// Out of descriptors, with one connection kept silent and another waiting to be taken, the
// server's thread does not run for the waiting one, and takes it once descriptors are free.
TEST_F(HandOffServerThreadTest, ConnectionsWaitingForADescriptorNeitherSpinTheThreadNorAreLost) {
    // A runtime that starts a helper of its own with the process's first thread (ThreadSanitizer)
    // starts it here, so that the server's thread is the only new one below.
    std::thread([] {}).join();
    const std::vector<std::string> before = Threads();
    auto server = StartFreshServer();
    ASSERT_TRUE(server->IsRunning());
    std::vector<std::string> added;
    const std::vector<std::string> after = Threads();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "the server's thread is not the only new one";
    const int threadStat = ::open(("/proc/self/task/" + added.front() + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(threadStat, 0);

    sockaddr_un addr{};
    ASSERT_TRUE(FillHandOffAddress(SocketPath(), addr));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    ASSERT_GE(waiting, 0);
    const std::string frame = EncodeHandOffFrame({L"compresspdf", L"w.lst"});
    long spent = 0;
    {
        const DescriptorsUsedUp used;
        ASSERT_TRUE(used.Full());
        ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::send(waiting, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        // Time for the thread to meet the shortage; then what it spends while nothing changes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long start = ThreadTicks(threadStat);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        spent = ThreadTicks(threadStat) - start;
        ASSERT_GE(start, 0);
    }
    // A thread that tries again at once spends nearly all of the two seconds (200 ticks).
    EXPECT_LT(spent, 40) << "ticks of processor time while connections waited for a descriptor";
    EXPECT_EQ(WaitFrames(1), (Frames{{L"compresspdf", L"w.lst"}}));
    pollfd answer{waiting, POLLIN, 0};
    ASSERT_EQ(::poll(&answer, 1, 60 * 1000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(waiting, &byte, 1, 0), 1);
    EXPECT_EQ(byte, kHandOffTaken);
    ::close(silent);
    ::close(waiting);
    ::close(threadStat);
}

// Out of descriptors, a launch that waits alone is taken in the spare descriptor's place and
// answered while the shortage lasts; the spare is made again for the next one.
TEST_F(HandOffServerThreadTest, LaunchesWaitingAloneForADescriptorAreAnsweredWhileTheShortageLasts) {
    auto server = StartFreshServer();
    ASSERT_TRUE(server->IsRunning());
    sockaddr_un addr{};
    ASSERT_TRUE(FillHandOffAddress(SocketPath(), addr));
    const int launches[] = {::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const wchar_t* const lists[] = {L"first.lst", L"second.lst"};
    {
        const DescriptorsUsedUp used;
        ASSERT_TRUE(used.Full());
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ASSERT_GE(launches[i], 0);
            const std::string frame = EncodeHandOffFrame({L"compresspdf", lists[i]});
            ASSERT_EQ(::connect(launches[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ASSERT_EQ(::send(launches[i], frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
            // The bound only turns a launch left waiting into a failure instead of a hung test.
            pollfd answer{launches[i], POLLIN, 0};
            ASSERT_EQ(::poll(&answer, 1, 20 * 1000), 1) << "no answer while descriptors were used up";
            char byte = 0;
            EXPECT_EQ(::recv(launches[i], &byte, 1, 0), 1);
            EXPECT_EQ(byte, kHandOffTaken);
        }
    }
    EXPECT_EQ(WaitFrames(2), (Frames{{L"compresspdf", L"first.lst"}, {L"compresspdf", L"second.lst"}}));
    for (const int fd : launches) ::close(fd);
}

}  // namespace
