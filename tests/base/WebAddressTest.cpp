/*
 * Runs IsOpenableWebAddress over a table of addresses and expected verdicts: http or https in
 * either letter case with a host passes, while other schemes, a missing host, spaces, tabs, line
 * breaks and excess length are refused.
 */
#include "WebAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebAddressTest, OnlyPlainAbsoluteHttpAndHttpsAddressesPass) {
    const struct {
        // Owned strings, because the last three rows are built at run time. Their prefix is 15
        // characters, so adding kMaxWebAddressLength - 15 lands exactly on the limit, and - 14
        // goes one past it.
        std::wstring address;
        bool ok;
    } kCases[] = {
        {L"https://example.test/a?b=1&c=\"2\"", true},
        {L"HTTP://example.test", true},
        {L"http://127.0.0.1:8080/页面", true},
        {L"", false},
        {L"https://", false},
        {L"https:///etc/passwd", false},
        {L"http://?q", false},
        {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},
        {L"smb://x/share", false},
        {L"ftp://example.test/", false},
        {L"-e https://example.test/", false},
        {L"https://example.test/a b", false},
        {L"https://example.test/\n--help", false},
        {L"https://example.test/\t", false},
        {L"https://x.test/" + std::wstring(kMaxWebAddressLength - 15, L'a'), true},  // the longest passed
        {L"https://x.test/" + std::wstring(kMaxWebAddressLength - 14, L'a'), false},
        {L"https://x.test/" + std::wstring(1024 * 1024, L'a'), false},
    };
    for (const auto& c : kCases) {
        // Cut to 40 characters so that a failure does not print the megabyte-long address.
        SCOPED_TRACE(testing::PrintToString(c.address.substr(0, 40)));
        EXPECT_EQ(IsOpenableWebAddress(c.address), c.ok);
    }
}

}  // namespace
