#include "MemoryWatch.h"

#include <gtest/gtest.h>

#include <Object.h>
#include <Dict.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PdfWorkerProtocol.h"
#include "PictureBound.h"

namespace {

// What the watch wrote to the read end `fd` so far.
std::string Drain(int fd) {
    std::string got;
    char chunk[64];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
    return got;
}

// A block larger than the picture being drawn can need is not made, and the driver is told once
// with a 'T' record, before any library can end the process on the failure; what the picture
// can need is made, and tells nothing.
TEST(MemoryWatchTest, ARefusedBlockIsNotMadeAndIsToldOnce) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    memorywatch::Report(ends[1]);
    {
        const picturebound::Drawing drawing;
        Dict dict(static_cast<XRef*>(nullptr));
        dict.add("Width", Object(40));
        dict.add("Height", Object(30));
        const picturebound::Picture picture(&dict);
        void* small = std::malloc(1 << 20);
        EXPECT_NE(small, nullptr);
        std::free(small);
        EXPECT_EQ(Drain(ends[0]), "");
        // volatile: the compiler may not drop a malloc whose block is never used.
        for (int i = 0; i < 2; ++i) {
            void* volatile large = std::malloc(size_t{512} << 20);
            EXPECT_EQ(large, nullptr);
            std::free(large);
        }
        EXPECT_TRUE(picturebound::Refused());
    }
    memorywatch::Report(-1);
    EXPECT_EQ(Drain(ends[0]), std::string(1, pdfworker::kRefusedRecord) + std::string(4, '\0'));
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
