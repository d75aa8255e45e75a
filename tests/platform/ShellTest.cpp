/*
 * Tests which ShellExecuteW calls reach the system opener and which are refused, without starting
 * a program. A recorder installed for the length of a test collects the verb, file and parameters
 * of each start. Accepted targets must arrive unchanged and in order, while refused ones must
 * return the expected error code and leave the recording empty.
 */
#include "Shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;

namespace {

struct Call {
    std::wstring verb, file, parameters;
    bool operator==(const Call&) const = default;
};

// Records every start the test would have made; restores the real start afterwards.
class ShellRecorder {
public:
    // The callback captures this, so the object must stay at one address until the destructor
    // removes the callback.
    ShellRecorder() {
        win32::SetShellExecuteRecorder([this](const std::wstring& verb, const std::wstring& file,
                                              const std::wstring& parameters) {
            calls.push_back({verb, file, parameters});
        });
    }
    ~ShellRecorder() { win32::SetShellExecuteRecorder(nullptr); }
    std::vector<Call> calls;
};

// ShellExecuteW returns a number dressed as an HINSTANCE: above 32 means success, anything else is
// an error code.
intptr_t Result(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

}  // namespace

TEST(ShellTest, OpenStartsTheOpenerWithTheOneTarget) {
    ShellRecorder recorder;
    TempDir dir;
    // Spaces, quotes, a dollar name and a percent sequence would be altered if the path went
    // through a command line or a format string, so the recorded text shows whether they survived.
    const std::wstring folder = dir.Wide() + L"/中 文 $HOME %s \"q\"";
    std::filesystem::create_directory(win32::PathToNative(folder));
    const std::vector<std::wstring> targets = {folder, folder + L"/", L"https://example.org/a?b=c d",
                                               L"HTTP://example.org"};
    for (const auto& target : targets) {
        SCOPED_TRACE(win32::PathToNative(target));
        EXPECT_GT(Result(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
    }
    // A null verb with empty parameters also counts as an open. This fifth call is only counted;
    // the loop below compares the first four.
    EXPECT_GT(Result(ShellExecuteW(nullptr, nullptr, folder.c_str(), L"", nullptr, SW_SHOWNORMAL)), 32);
    ASSERT_EQ(recorder.calls.size(), targets.size() + 1);
    for (size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(recorder.calls[i], (Call{L"open", targets[i], L""}));
}

TEST(ShellTest, RefusedCallsStartNothing) {
    ShellRecorder recorder;
    TempDir dir;
    const std::wstring folder = dir.Wide();
    // Two errors are told apart: a verb, parameter or URL scheme that is not accepted gives
    // SE_ERR_NOASSOC, while an empty or missing path gives SE_ERR_FNF. The text --help is answered
    // like a missing file and is not passed on as an option.
    const struct {
        const wchar_t* verb;
        std::wstring file;
        const wchar_t* parameters;
        intptr_t want;
    } kCases[] = {
        {L"edit", folder, nullptr, SE_ERR_NOASSOC},
        {L"runas", folder, nullptr, SE_ERR_NOASSOC},
        {L"open", folder, L"/select,\"x\"", SE_ERR_NOASSOC},  // the opener takes one argument
        {L"open", L"", nullptr, SE_ERR_FNF},
        {L"open", folder + L"/missing", nullptr, SE_ERR_FNF},
        {L"open", L"file:///etc/passwd", nullptr, SE_ERR_NOASSOC},
        {L"open", L"javascript:alert(1)", nullptr, SE_ERR_NOASSOC},
        {L"open", L"--help", nullptr, SE_ERR_FNF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::PathToNative(c.file));
        EXPECT_EQ(Result(ShellExecuteW(nullptr, c.verb, c.file.c_str(), c.parameters, nullptr, SW_SHOWNORMAL)),
                  c.want);
    }
    EXPECT_EQ(Result(ShellExecuteW(nullptr, L"open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_FNF);
    EXPECT_TRUE(recorder.calls.empty());
}
