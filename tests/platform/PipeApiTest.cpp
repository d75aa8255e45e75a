#include "PipeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "PipeReader.h"

using testing_support::ReadUntilClosed;

namespace {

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
    pipe.CloseWrite();
    EXPECT_EQ(ReadUntilClosed(pipe.readEnd), text);
    // At the end the read fails as Windows reports a broken pipe.
    char byte = 0;
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(pipe.readEnd, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(got, 0u);
}

TEST(PipeApiTest, AWriteLargerThanThePipeCompletesWhileSomeoneReads) {
    Pipe pipe;
    const std::string big(4 << 20, 'q');
    std::string received;
    std::thread reader([&] { received = ReadUntilClosed(pipe.readEnd); });
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(pipe.writeEnd, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
    EXPECT_EQ(written, big.size());
    pipe.CloseWrite();
    reader.join();
    EXPECT_EQ(received, big);
}

TEST(PipeApiTest, WritingWithoutAReaderFailsInsteadOfEndingTheProcess) {
    Pipe pipe;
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
    pipe.CloseRead();
    EXPECT_FALSE(ReadFile(readEnd, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(readEnd));
    // Nothing to write is a successful write of nothing.
    EXPECT_TRUE(WriteFile(pipe.writeEnd, nullptr, 0, &count, nullptr));
}
