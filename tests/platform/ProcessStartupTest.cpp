/*
 * Checks start-up calls that mirror Win32 and the C runtime: the open-file limit, nested OLE and
 * Winsock starts, and the wide copies of the program's arguments. The limit and the OLE count
 * belong to the whole process, so the tests put both back before they end.
 */
#include "ProcessStartup.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// The soft limit is raised as far as the hard limit allows and never lowered.
TEST(ProcessStartupTest, SetMaxStdioRaisesTheSoftOpenFileLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Start low so that a raise is visible. A hard limit under 256 would make this setrlimit fail
    // and stop the test.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // A hard limit of 4096 gives 4096; 65536 or an unlimited one gives 8192.
    const rlim_t expected = saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 8192 ? saved.rlim_max : 8192;
    EXPECT_EQ(static_cast<rlim_t>(_setmaxstdio(8192)), expected);
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, expected);
    // Asking for less keeps the higher limit.
    EXPECT_EQ(static_cast<rlim_t>(_setmaxstdio(512)), expected);
    EXPECT_EQ(_setmaxstdio(0), -1);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(ProcessStartupTest, OleAndWinsockStartSucceedAndNest) {
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitializeCount(), 2);
    OleUninitialize();
    OleUninitialize();
    OleUninitialize();  // one too many changes nothing
    EXPECT_EQ(OleInitializeCount(), 0);

    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(LOBYTE(data.wVersion), 2);
    EXPECT_EQ(HIBYTE(data.wVersion), 2);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), -1);
}

TEST(ProcessStartupTest, ArgumentsAfterTheProgramPathComeBackWide) {
    // The last argument is not valid UTF-8 and must come back as one U+FFFD, not be dropped.
    const char* argv[] = {"/bin/prog", "a b", "\xE6\x96\x87\xE4\xBB\xB6.pdf", "\xFF"};
    win32::SetProcessArguments(4, argv);
    const std::vector<std::wstring> args = win32::GetProcessArguments();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], L"a b");
    EXPECT_EQ(args[1], L"文件.pdf");
    EXPECT_EQ(args[2], L"\uFFFD");
}

}  // namespace
