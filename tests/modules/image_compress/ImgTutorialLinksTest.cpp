/*
 * Checks that a tutorial address is built only from a usable web base, and that the shell is
 * called only with such an address. A recorder replaces the real shell call, so no browser opens.
 */
#include "ImgTutorialLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Shell.h"

namespace {

// A base with or without its trailing slash yields a single slash before the page path, and the
// scheme matches in either case but keeps its spelling. An empty result means refused.
TEST(ImgTutorialLinksTest, OnlyAnHttpOrHttpsBaseWithAHostMakesAnAddress) {
    const struct {
        const wchar_t* base;
        const wchar_t* want;
    } kCases[] = {
        {L"https://help.example.org/", L"https://help.example.org/support/3785.html"},
        {L"http://help.example.org", L"http://help.example.org/support/3785.html"},
        {L"HTTPS://help.example.org/cn", L"HTTPS://help.example.org/cn/support/3785.html"},
        {L"", L""},
        {L"https://", L""},
        {L"https:///etc/passwd", L""},
        {L"file:///etc/passwd", L""},
        {L"ftp://help.example.org/", L""},
        {L"javascript:alert(1)", L""},
        {L"help.example.org", L""},
        {L"https://help.example.org/ --x", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base)));
        EXPECT_EQ(TutorialPageAddress(c.base, kImgTutorialPage), c.want);
    }
}

TEST(ImgTutorialLinksTest, TheShellOpensOnlyAValidAddress) {
    std::vector<std::wstring> opened;
    win32::SetShellExecuteRecorder(
        [&opened](const std::wstring& verb, const std::wstring& file, const std::wstring&) { opened.push_back(verb + L" " + file); });
    EXPECT_TRUE(OpenTutorialPage(L"https://help.example.org", kImgTargetSizeTutorialPage));
    EXPECT_FALSE(OpenTutorialPage(L"file:///tmp", kImgTutorialPage));
    EXPECT_FALSE(OpenTutorialPage(L"", kImgTutorialPage));
    // Removes the recorder before the vector it captures by reference goes out of scope.
    win32::SetShellExecuteRecorder({});
    EXPECT_EQ(opened, std::vector<std::wstring>{L"open https://help.example.org/support/3799.html"});
}

}  // namespace
