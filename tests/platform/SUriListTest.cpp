#include "SUriList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SOUI;

TEST(SUriListTest, FileUrisBecomeLocalPathsAndTheRestIsSkipped) {
    const struct {
        const char* list;
        std::vector<std::wstring> want;
    } kCases[] = {
        {"file:///tmp/a.pdf\r\nfile:///tmp/b.png\r\n", {L"/tmp/a.pdf", L"/tmp/b.png"}},
        // LF only, and no line end after the last URI.
        {"file:///tmp/a.pdf\nfile:///tmp/b.png", {L"/tmp/a.pdf", L"/tmp/b.png"}},
        {"file:///tmp/my%20file.pdf\r\n", {L"/tmp/my file.pdf"}},
        {"file:///home/u/%E5%9B%BE%E7%89%87.png\r\n", {L"/home/u/图片.png"}},
        {"# a comment\r\nfile:///a\r\n#file:///commented\r\n", {L"/a"}},
        {"http://example.org/x.pdf\r\nfile:///kept\r\nsmb://host/share/y\r\n", {L"/kept"}},
        {"\r\n\r\nfile:///after/blank\r\n\r\n", {L"/after/blank"}},
        {"file://localhost/tmp/local\r\n", {L"/tmp/local"}},
        // Another machine's file is not a local path.
        {"file://otherhost.example/tmp/remote\r\n", {}},
        // Not absolute, or an escaped slash or NUL: not a usable path.
        {"file:relative\r\nfile:///a%2Fb\r\nfile:///a%00b\r\n", {}},
        {"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.list);
        std::vector<std::wstring> got;
        for (const SStringW& p : FilePathsFromUriList(c.list)) got.push_back(p.c_str());
        EXPECT_EQ(got, c.want);
    }
}
