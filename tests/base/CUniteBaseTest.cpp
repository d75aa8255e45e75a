/*
 * Checks small base helpers against literal expected values: the error texts held by CUniteBase,
 * the buffer behind formatted text, the trace line format and the names given to operating
 * systems. OsNameFromVersion is fed hand-filled version records, while the last two tests compare
 * with uname and the running binary, so they depend on the machine and on the program's name. The
 * tests share no objects.
 */
#include "CUniteBase.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "CDebugStr.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

TEST(CUniteBaseTest, ErrorTextGrowsAndClears) {
    CUniteBase base;
    EXPECT_STREQ(base.LastErrorText(), L"");
    EXPECT_STREQ(base.LastExtraText(), L"");
    const std::wstring longText(1000, L'e');
    base.SetErrorText(longText.c_str());
    EXPECT_EQ(std::wstring(base.LastErrorText()), longText);
    base.SetErrorText(L"Error:short");
    EXPECT_STREQ(base.GetErrorText(), L"Error:short");
    base.SetErrorText(std::wstring(500, L'x').c_str());  // grows again after shrinking the capacity
    EXPECT_EQ(std::wstring(base.GetErrorText()), std::wstring(500, L'x'));
    base.ResetErrorText();
    EXPECT_STREQ(base.GetErrorText(), L"");
}

TEST(TextBufferTest, ReserveRecordsCapacityAndFormatFills) {
    TextBuffer buffer;
    // The return value and the recorded capacity differ for a small request: asking for 10 returns
    // 260, yet capacity() reports 10.
    EXPECT_EQ(buffer.Reserve(10), 260u);
    EXPECT_EQ(buffer.capacity(), 10u);
    buffer.Format(L"Err:无法解析命令行参数\r\n%s", std::wstring(L"/x=\"1"));
    EXPECT_STREQ(buffer.text(), L"Err:无法解析命令行参数\r\n/x=\"1");
}

TEST(CDebugStrTest, TraceLineFormat) {
    EXPECT_EQ(FormatCurlTraceLine(3, L"GET /"), L"Type:3,GET /");
    CDebugStr s;
    EXPECT_FALSE(s.IsEnabled());
    s.Enable();
    EXPECT_TRUE(s.IsEnabled());
    PrintCurlTrace(0, L"no output without PELLORA_DEBUG");
}

TEST(SystemInfoTest, OsNameTable) {
    const struct {
        DWORD major, minor, build, platform;
        BYTE product;
        WORD arch;
        const wchar_t* want;
    } kCases[] = {
        {10, 0, 22000, 2, 1, 9, L"Microsoft Windows 11"},
        {10, 0, 22000, 2, 3, 9, L"Microsoft Windows 11"},  // a server from that build too
        {10, 0, 19041, 2, 1, 9, L"Microsoft Windows 10"},
        {10, 0, 14393, 2, 3, 9, L"Microsoft Windows Server 2016 Technical Preview"},
        {10, 1, 19041, 2, 1, 9, L"unknown"},
        {6, 3, 9600, 2, 1, 9, L"Microsoft Windows 8.1"},
        {6, 1, 7601, 2, 3, 9, L"Microsoft Windows Server 2008 R2"},
        {6, 4, 9800, 2, 1, 9, L"unknown"},
        {5, 2, 3790, 2, 1, 9, L"Microsoft Windows XP Professional x64 Edition"},
        {5, 2, 3790, 2, 3, 0, L"Microsoft Windows Server 2003"},
        {5, 1, 2600, 2, 1, 0, L"Microsoft Windows XP"},
        {4, 0, 950, 1, 1, 0, L"Microsoft Windows 95"},
        {4, 0, 1381, 2, 1, 0, L"Microsoft Windows NT 4.0"},
        {4, 90, 3000, 1, 1, 0, L"Microsoft Windows Me"},
    };
    // The rows pin where names change. With 10.0, build 19041 gives Windows 10 and 22000 gives
    // Windows 11, and from there product 3 no longer selects a server name. Minor versions outside
    // the table, such as 10.1 and 6.4, give "unknown" and not the nearest name.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        OSVERSIONINFOEXW v;
        v.dwMajorVersion = c.major;
        v.dwMinorVersion = c.minor;
        v.dwBuildNumber = c.build;
        v.dwPlatformId = c.platform;
        v.wProductType = c.product;
        EXPECT_EQ(OsNameFromVersion(v, c.arch), c.want);
    }
}

TEST(SystemInfoTest, OsNameIsTheRunningKernelsSystemReleaseAndMachine) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    // The iterator-pair copy below widens byte by byte, which equals properly decoded text only
    // while the uname fields are ASCII.
    const std::string want = std::string(u.sysname) + " " + u.release + " " + u.machine;
    EXPECT_EQ(GetOsName(), std::wstring(want.begin(), want.end()));
}

TEST(SystemInfoTest, ProgramPathAndDataDir) {
    // The start value lacks the binary's name, so a call that returned true without writing the
    // path would still fail below.
    std::wstring path = L"unchanged";
    ASSERT_TRUE(GetProgramFilePath(path));
    EXPECT_NE(path.find(L"base_tests"), std::wstring::npos);
    const std::wstring data = GetProgramDataDir();
    // Must stop the test when empty, because back() on an empty string is undefined.
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), L'/');
}
