#include "RuntimeDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"

using testing_support::ScopedEnv;

namespace {

std::string Fallback() { return "/tmp/pellora-runtime-" + std::to_string(::geteuid()); }

}  // namespace

TEST(RuntimeDirTest, PrivateXdgFolderIsUsedAndAnythingElseFallsBackToAPrivateTmpFolder) {
    const testing_support::TempDir dir;  // mkdtemp: 0700
    std::filesystem::create_directory(dir.path() / "open");
    ::chmod((dir.path() / "open").c_str(), 0755);
    std::filesystem::create_directory_symlink(dir.path(), dir.path() / "link");

    const struct {
        std::optional<std::string> xdg;
        std::string want;
    } kCases[] = {
        {dir.path().string(), dir.path().string()},
        {dir.path().string() + "/", dir.path().string()},
        {std::nullopt, Fallback()},
        {"relative/run", Fallback()},
        {(dir.path() / "open").string(), Fallback()},     // others may enter
        {(dir.path() / "link").string(), Fallback()},     // a link, even to a good folder
        {(dir.path() / "missing").string(), Fallback()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        const ScopedEnv env("XDG_RUNTIME_DIR", c.xdg);
        EXPECT_EQ(win32::RuntimeDir(), c.want);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(Fallback().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}
