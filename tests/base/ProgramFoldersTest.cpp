/*
 * Checks the lookup of the program's folders against a temporary data home. Each test builds a
 * ScopedDataHome first and, where it needs another location, lays a ScopedEnv over one XDG
 * variable before calling the code under test. The getters answer with strings, while
 * EnsureDataFolders is the call expected to create a directory.
 */
#include "ProgramFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"

namespace fs = std::filesystem;
using testing_support::ScopedDataHome;

namespace {

using testing_support::ScopedEnv;

std::wstring W(const fs::path& p) { return win32::PathFromNative(p.string()); }

}  // namespace

TEST(ProgramFoldersTest, FoldersAreBuiltOnTheDataHome) {
    ScopedDataHome home;
    const std::wstring appData = W(home.dir().path() / "data");
    EXPECT_EQ(GetCommonAppDataDir(), appData);
    EXPECT_EQ(GetDataDir(), appData + L"/ZoVIRAzovezidEr/");
    EXPECT_EQ(GetConfigIniPath(), appData + L"/ZoVIRAzovezidEr/config.ini");
    EXPECT_EQ(GetTempDir(), appData + L"/ZoVIRAzovezidEr/temp/");
    // Nothing is created by asking.
    EXPECT_FALSE(fs::exists(home.dir().path() / "data" / "ZoVIRAzovezidEr"));
}

TEST(ProgramFoldersTest, DesktopIsTheXdgDesktop) {
    ScopedDataHome home;
    const ScopedEnv config("XDG_CONFIG_HOME", (home.dir().path() / "config").string());
    EXPECT_EQ(GetDesktopDir(), W(home.dir().path() / "home" / "Desktop"));
    // The first call answered without this file, the next must follow it, so the desktop path
    // cannot be remembered between calls.
    home.dir().WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(GetDesktopDir(), W(home.dir().path() / "home" / "桌面"));
}

TEST(ProgramFoldersTest, EnsureDataFoldersCreatesTheMissingChain) {
    ScopedDataHome home;
    // A fresh account may not have the data home yet.
    const fs::path dataHome = home.dir().path() / "fresh" / "share";
    const ScopedEnv data("XDG_DATA_HOME", dataHome.string());
    EnsureDataFolders();
    EXPECT_TRUE(fs::is_directory(dataHome / "ZoVIRAzovezidEr"));
    EXPECT_FALSE(fs::exists(dataHome / "ZoVIRAzovezidEr" / "temp"));
    EnsureDataFolders();  // an existing folder is left as it is
    EXPECT_TRUE(fs::is_directory(dataHome / "ZoVIRAzovezidEr"));
}

TEST(ProgramFoldersTest, UnknownDataHomeGivesEmptyPathsAndCreatesNothing) {
    ScopedDataHome home;
    // A data home that does not fit the shell's buffer cannot be looked up.
    const fs::path tooLong = home.dir().path() / std::string(150, 'a') / std::string(150, 'b');
    // Two names of 150 characters each fit the usual 255-byte limit for one name, while the whole
    // path passes 300.
    const ScopedEnv data("XDG_DATA_HOME", tooLong.string());
    EXPECT_EQ(GetCommonAppDataDir(), L"");
    EXPECT_EQ(GetDataDir(), L"");
    EXPECT_EQ(GetConfigIniPath(), L"");
    EXPECT_EQ(GetTempDir(), L"");
    EnsureDataFolders();
    EXPECT_FALSE(fs::exists(tooLong));
    // An empty data home joined with the folder name would give this path at the root of the file
    // system.
    EXPECT_FALSE(fs::exists("/ZoVIRAzovezidEr"));
}
