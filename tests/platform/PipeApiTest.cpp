/*
 * Tests the Windows pipe calls on top of Unix descriptors and sockets. Anonymous pipes are checked
 * through the Pipe helper: transfer, end of stream, a missing reader and bad handles. A named pipe
 * server appears as a socket file in the runtime folder, so those tests act as its client with
 * plain socket calls. They also cover who may hold a name, what may be replaced, and which names
 * and modes are refused.
 */
#include "PipeApi.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PipeReader.h"
#include "ScopedEnv.h"
#include "ScopedFd.h"
#include "TempDir.h"

using testing_support::ReadUntilClosed;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Owns both ends of an anonymous pipe. Closing an end early sets its handle to null, which keeps
// the destructor from closing it a second time.
struct Pipe {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    Pipe() { EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0)); }
    ~Pipe() {
        if (writeEnd) CloseHandle(writeEnd);
        if (readEnd) CloseHandle(readEnd);
    }
    void CloseWrite() {
        EXPECT_TRUE(CloseHandle(writeEnd));
        writeEnd = nullptr;
    }
    void CloseRead() {
        EXPECT_TRUE(CloseHandle(readEnd));
        readEnd = nullptr;
    }
};

}  // namespace

TEST(PipeApiTest, BytesWrittenAreReadUntilTheWriterCloses) {
    Pipe pipe;
    const std::string text = "line one\nzwei\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(pipe.writeEnd, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    EXPECT_EQ(written, text.size());
    // Must come before the read: a pipe reports its end once the last write end is closed, and the
    // reading is done on this same thread.
    pipe.CloseWrite();
    EXPECT_EQ(ReadUntilClosed(pipe.readEnd), text);
    // At the end the read fails as Windows reports a broken pipe.
    char byte = 0;
    // Starts at 7 so that the 0 expected below proves the failing read sets the count.
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(pipe.readEnd, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(got, 0u);
}

TEST(PipeApiTest, AWriteLargerThanThePipeCompletesWhileSomeoneReads) {
    Pipe pipe;
    // 4 << 20 is 4,194,304 bytes, far above the usual 64 KiB a Linux pipe holds. The write can't
    // finish until the reader thread drains the pipe, and it must still report the full size.
    const std::string big(4 << 20, 'q');
    std::string received;
    std::thread reader([&] { received = ReadUntilClosed(pipe.readEnd); });
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(pipe.writeEnd, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
    EXPECT_EQ(written, big.size());
    // The order matters: the reader stops at the end of the stream, so joining it with the write
    // end open would hang. `received` may be read here only after the join.
    pipe.CloseWrite();
    reader.join();
    EXPECT_EQ(received, big);
}

TEST(PipeApiTest, WritingWithoutAReaderFailsInsteadOfEndingTheProcess) {
    Pipe pipe;
    // With no reader left, a write raises SIGPIPE, which by default ends the process. Reaching the
    // checks below shows that the failure came back as an error code instead.
    pipe.CloseRead();
    const char text[] = "lost";
    DWORD written = 9;
    EXPECT_FALSE(WriteFile(pipe.writeEnd, text, 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    EXPECT_EQ(written, 0u);
    // Still alive, and a second try answers the same.
    EXPECT_FALSE(WriteFile(pipe.writeEnd, text, 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
}

TEST(PipeApiTest, BadHandlesAndArguments) {
    Pipe pipe;
    char byte = 0;
    DWORD count = 0;
    // Both values matter, because CreateNamedPipeW reports failure with INVALID_HANDLE_VALUE and
    // not with null.
    for (HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(ReadFile(handle, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(WriteFile(handle, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_FALSE(CreatePipe(nullptr, &pipe.writeEnd, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A closed handle is gone for good; closing it twice fails.
    HANDLE readEnd = pipe.readEnd;
    // CloseRead nulls the member, so the copy is what lets the next calls test a closed handle
    // instead of a null one.
    pipe.CloseRead();
    EXPECT_FALSE(ReadFile(readEnd, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(readEnd));
    // Nothing to write is a successful write of nothing.
    EXPECT_TRUE(WriteFile(pipe.writeEnd, nullptr, 0, &count, nullptr));
}

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\PelloraTest";

// Asks for the first and single instance of the name, in byte mode. Failure is
// INVALID_HANDLE_VALUE; on success the caller closes the handle.
HANDLE CreateServer(const wchar_t* name = kPipeName) {
    return CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 10240, 10240, 0, nullptr);
}

// The path has to fit sun_path together with its terminating zero, which the + 1 copies. On Linux
// that means at most 107 characters.
sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A client connected to the socket at `path`; invalid when the connection failed.
win32::ScopedFd Connect(const std::string& path) {
    // Connecting to a listening Unix socket succeeds as soon as the kernel queues the client,
    // before the server accepts it. That is why the tests can play both sides on one thread.
    win32::ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) fd.Reset();
    return fd;
}

// Looks at the entry itself without following links, so a dangling link counts as existing.
bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// Every named-pipe test has a runtime folder of its own.
class NamedPipeTest : public ::testing::Test {
protected:
    TempDir m_runtime;  // mkdtemp: 0700
    // Needs m_runtime to be declared first, since it takes its path. In the reverse order of
    // destruction, this scope ends before the folder goes.
    ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.path().string()};
};

}  // namespace

TEST_F(NamedPipeTest, ServerTakesItsClientAndCarriesBytesBothWays) {
    const HANDLE server = CreateServer();
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string path = win32::NamedPipePath(kPipeName);
    EXPECT_EQ(path, (m_runtime.path() / "PelloraTest.pipe").string());
    EXPECT_TRUE(std::filesystem::is_socket(path));

    char buffer[16] = {};
    DWORD count = 0, available = 0;
    // With no client yet, peeking and writing fail with different codes: ERROR_BAD_PIPE for the
    // peek, ERROR_PIPE_LISTENING for the write.
    EXPECT_FALSE(PeekNamedPipe(server, buffer, sizeof(buffer), &count, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BAD_PIPE);
    EXPECT_FALSE(WriteFile(server, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_LISTENING);

    win32::ScopedFd client = Connect(path);
    ASSERT_TRUE(client.valid());
    // Connected but silent: nothing waits.
    EXPECT_TRUE(PeekNamedPipe(server, buffer, sizeof(buffer), &count, &available, nullptr));
    EXPECT_EQ(available, 0u);
    ASSERT_EQ(::write(client.get(), "hello", 5), 5);
    // Room for 3 of the 5 waiting bytes: the count is what was copied, `available` is all that
    // waits. The read that follows still gets the whole "hello".
    EXPECT_TRUE(PeekNamedPipe(server, buffer, 3, &count, &available, nullptr));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(available, 5u);  // peeking takes nothing away
    EXPECT_TRUE(ReadFile(server, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "hello");

    EXPECT_TRUE(WriteFile(server, "line\n", 5, &count, nullptr));
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(::read(client.get(), buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "line\n");

    client.Reset();
    // A client that has gone makes the peek fail, whereas a silent one makes it succeed with 0
    // bytes available. A polling caller tells the two apart this way.
    EXPECT_FALSE(PeekNamedPipe(server, buffer, sizeof(buffer), &count, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_FALSE(WriteFile(server, "x", 1, &count, nullptr));  // no SIGPIPE either

    EXPECT_TRUE(CloseHandle(server));
    // Closing the server also removes its socket file, leaving the name free.
    EXPECT_FALSE(Exists(path));
}

TEST_F(NamedPipeTest, LiveServerKeepsItsNameAndStaleSocketIsReplaced) {
    const HANDLE first = CreateServer();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateServer(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(first));

    // A server that died without removing its socket file.
    const std::string path = win32::NamedPipePath(kPipeName);
    {
        // Binding creates the socket file, and closing the descriptor does not remove it. Nothing
        // listens there any more, so a connection is refused, unlike with a live server.
        win32::ScopedFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
        const sockaddr_un address = Address(path);
        ASSERT_EQ(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_TRUE(std::filesystem::is_socket(path));
    const HANDLE second = CreateServer();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // A socket file alone would prove little, as the stale one was there too. A successful
    // connection shows that a listening server took its place.
    EXPECT_TRUE(Connect(path).valid());
    EXPECT_TRUE(CloseHandle(second));

    // Anything but a socket at the name is not ours to remove.
    m_runtime.WriteFile("PelloraTest.pipe", "data");
    EXPECT_EQ(CreateServer(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TempDir::ReadFile(path), "data");
}

// A live server whose queue of waiting clients is full (it takes nobody now) still keeps its
// name, and a second server is refused at once instead of waiting for a place in that queue.
TEST_F(NamedPipeTest, ALiveServerThatTakesNobodyIsNotWaitedFor) {
    const HANDLE first = CreateServer();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    const std::string path = win32::NamedPipePath(kPipeName);
    std::vector<win32::ScopedFd> waiting;
    for (int i = 0; i < 16; ++i) {
        // Non-blocking, so that a full queue makes connect fail and ends the loop instead of
        // stopping the test here. `waiting` keeps the accepted descriptors open, and their places
        // in the queue taken.
        win32::ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_un address = Address(path);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) break;
        waiting.push_back(std::move(fd));
    }
    std::atomic<bool> done{false};
    HANDLE second = nullptr;
    DWORD error = 0;
    std::thread attempt([&] {
        second = CreateServer();
        // Windows keeps the last error per thread, so it is fetched on the thread that made the
        // call.
        error = GetLastError();
        done = true;
    });
    // Waits up to 400 x 50 ms, that is 20 seconds, and stops early once the attempt has returned.
    for (int i = 0; i < 400 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool held = !done;
    // A held attempt is let go by the first server's end.
    if (held) CloseHandle(first);
    // Joined before the assertion below: leaving the test with a joinable thread would terminate
    // the process. The join also makes `second` and `error` ready to read here.
    attempt.join();
    ASSERT_FALSE(held) << "the second server waited for a place in the first one's queue";
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::is_socket(path));
    EXPECT_TRUE(CloseHandle(first));
}

TEST_F(NamedPipeTest, BadNamesAndModesAreRefused) {
    const struct {
        std::wstring name;
        DWORD error;
    } kCases[] = {
        {L"PelloraTest", ERROR_INVALID_NAME},                 // no pipe prefix
        {L"\\\\.\\pipe\\", ERROR_INVALID_NAME},             // nothing after it
        {L"\\\\.\\pipe\\a/b", ERROR_INVALID_NAME},          // would leave the folder
        {L"\\\\.\\pipe\\a\\b", ERROR_INVALID_NAME},
        {L"\\\\.\\pipe\\" + std::wstring(120, L'x'), ERROR_FILENAME_EXCED_RANGE},  // longer than a socket address
    };
    // The last row's 120 characters exceed the 108 bytes of a Linux socket address even before the
    // folder is added, so it fails wherever the runtime folder lies.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(CreateServer(c.name.c_str()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The name is good here, so the refusal is for the message type: the code is
    // ERROR_INVALID_PARAMETER and not one about names.
    EXPECT_EQ(CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // None of the refused calls may leave a socket or any other entry behind.
    EXPECT_TRUE(std::filesystem::is_empty(m_runtime.path()));
}
