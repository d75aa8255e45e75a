/*
 * Builds one example of each kind of file system entry in a temporary folder and runs each through
 * three entry points: classification, opening as a descriptor and opening as a stream. All three
 * must agree, so that regular files and links to them open, while folders, devices, FIFOs, sockets
 * and missing names fail with a set errno.
 */
#include "SourceFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ScopedFd.h"
#include "TempDir.h"

namespace {

using testing_support::TempDir;
using win32::SourceKind;

// Every kind of name a user can drop, with what a source check must make of it.
TEST(SourceFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir dir;
    const std::string plain = dir.WriteFile("a.pdf", "%PDF-1.4\n").string();
    const std::string fifo = (dir.path() / "x.pdf").string();
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever and hang
    // the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir.path() / "link.pdf").string();
    ASSERT_EQ(::symlink(plain.c_str(), link.c_str()), 0);
    const std::string fifoLink = (dir.path() / "fifolink.mp4").string();
    ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
    const std::string socketPath = (dir.path() / "s.jpg").string();
    win32::ScopedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminator; the zeroed structure supplies it, because the last byte is left
    // alone.
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    // Links are judged by their target: link.pdf opens like the plain file, while fifolink.mp4 is
    // special like the FIFO behind it.
    const struct {
        std::string path;
        SourceKind kind;
        int err;  // 0: opens
    } kCases[] = {
        {plain, SourceKind::kRegular, 0},
        {link, SourceKind::kRegular, 0},
        {fifo, SourceKind::kSpecial, ENXIO},
        {fifoLink, SourceKind::kSpecial, ENXIO},
        {socketPath, SourceKind::kSpecial, ENXIO},
        {"/dev/zero", SourceKind::kSpecial, ENXIO},
        {dir.path().string(), SourceKind::kFolder, EISDIR},
        {(dir.path() / "missing.pdf").string(), SourceKind::kMissing, ENOENT},
        {"", SourceKind::kMissing, ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win32::ClassifySource(c.path), c.kind);
        // Cleared so that a value left by an earlier call cannot pass for the error expected
        // below.
        errno = 0;
        win32::ScopedFd fd(win32::OpenSourceFile(c.path));
        if (c.err == 0) {
            ASSERT_TRUE(fd.valid());
            EXPECT_TRUE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
            // Whatever flags the open used, the caller must get a descriptor in blocking mode.
            EXPECT_FALSE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK);
        } else {
            EXPECT_FALSE(fd.valid());
            EXPECT_EQ(errno, c.err);
        }
        win32::SourceStream stream(c.path);
        std::string head;
        EXPECT_EQ(static_cast<bool>(std::getline(stream, head)), c.err == 0);
        if (c.err == 0) { EXPECT_EQ(head, "%PDF-1.4"); }
    }
}

}  // namespace
