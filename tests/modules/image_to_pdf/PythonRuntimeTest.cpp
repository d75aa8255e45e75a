/*
 * Checks where the interpreter and the scripts folder are found, and what initialising leaves in
 * the process environment. The lookup takes its two folders as arguments, so each row builds its
 * own tree in a temporary folder. The other test works on the real environment of the test
 * process, and puts back the variable it changes.
 */
#include "PythonRuntime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TempDir.h"
#include "TextConvert.h"

namespace {

// The two paths are looked up separately, so one may come from the program folder and the other
// from the current one. In the fourth row, writing python/x makes python a folder, which is passed
// over for the file in the current folder.
TEST(PythonRuntimeTest, EachPathComesFromTheFirstPlaceThatHasIt) {
    const struct {
        const char* name;
        std::vector<std::string> files;  // under the test's folder: "program/..." and "current/..."
        std::wstring wantPython;         // "", "program", "current" or "fallback"
        std::wstring wantScripts;
    } kCases[] = {
        {"both beside the program, both in the current folder",
         {"program/pythonmodel64/python", "program/pys/img2pdf.py", "current/pythonmodel64/python",
          "current/pys/img2pdf.py"},
         L"program", L"program"},
        {"only in the current folder", {"current/pythonmodel64/python", "current/pys/img2pdf.py"}, L"current",
         L"current"},
        {"each in another place", {"current/pythonmodel64/python", "program/pys/img2pdf.py"}, L"current",
         L"program"},
        {"a folder named like the interpreter is no interpreter",
         {"program/pythonmodel64/python/x", "current/pythonmodel64/python"}, L"current", L"fallback"},
        {"nowhere", {}, L"fallback", L"fallback"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        for (const auto& file : c.files) dir.WriteFile(file, "");
        const std::wstring program = FromUtf8((dir.path() / "program").string());
        const std::wstring current = FromUtf8((dir.path() / "current").string());
        const auto place = [&](const std::wstring& which) {
            if (which == L"program") return program;
            if (which == L"current") return current;
            // Any other word means the fallback, which is compared as text, with its dots
            // unresolved, and need not exist.
            return program + L"/../../ZoVIRAzovezidEr";
        };
        // A trailing separator on the program folder changes nothing.
        const PythonRuntimePaths paths = FindPythonRuntime(program + L"/", current);
        EXPECT_EQ(paths.pythonExePath, place(c.wantPython) + L"/pythonmodel64/python");
        EXPECT_EQ(paths.scriptsDir, place(c.wantScripts) + L"/pys");
    }
}

TEST(PythonRuntimeTest, InitialisingSetsTheChildsEnvironmentOnce) {
    InitPythonRuntime();
    const PythonRuntimePaths first = GetPythonRuntime();
    EXPECT_FALSE(first.pythonExePath.empty());
    EXPECT_FALSE(first.scriptsDir.empty());
    EXPECT_STREQ(std::getenv("PYTHONIOENCODING"), "UTF-8");
    EXPECT_STREQ(std::getenv("PYTHONUNBUFFERED"), "1");
    EXPECT_STREQ(std::getenv("PYTHONSAFEPATH"), "1");
    EXPECT_EQ(std::string(std::getenv("PELLORA_PARENT_PID") ? std::getenv("PELLORA_PARENT_PID") : ""),
              std::to_string(::getpid()));

    ::setenv("PYTHONSAFEPATH", "0", 1);
    // A second call must leave the environment alone: were the variables set again, the 0 would
    // turn back to 1.
    InitPythonRuntime();
    EXPECT_STREQ(std::getenv("PYTHONSAFEPATH"), "0");
    EXPECT_EQ(GetPythonRuntime().pythonExePath, first.pythonExePath);
    ::setenv("PYTHONSAFEPATH", "1", 1);
}

}  // namespace
