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

// Another user (or a link, or a file) holding the shared name does not leave the program without
// a private folder: the next name is used, the same one by every instance.
TEST(RuntimeDirTest, AFallbackNameHeldByAnotherIsPassedForTheFirstPrivateOneOfOurs) {
    const std::string uid = std::to_string(::geteuid());
    const auto name = [&](int n) { return "pellora-runtime-" + uid + (n == 0 ? "" : "." + std::to_string(n)); };
    // Plants at a name: 'o' our folder left open (0777), 'p' our private folder, 'l' a link to a
    // private folder, 'f' a file, 'x' another user's open folder (as root; a link otherwise).
    const struct {
        const char* name;
        const char* plants;  // one per name, from the first; ' ' nothing
        int want;            // the name used, -1 none
    } kCases[] = {
        {"nothing there", "", 0},
        {"ours but open: closed and used", "o", 0},
        {"another user's", "x", 1},
        {"a link", "l", 1},
        {"a file", "f", 1},
        {"an older private one of ours wins over a free first name", " p", 1},
        {"every name held", "xlfxlfxl", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const testing_support::TempDir temp;
        const testing_support::TempDir target;
        const std::string plants = c.plants;
        for (size_t n = 0; n < plants.size(); ++n) {
            const std::filesystem::path at = temp.path() / name(static_cast<int>(n));
            char plant = plants[n];
            if (plant == 'x' && ::geteuid() != 0) plant = 'l';
            if (plant == 'o' || plant == 'p' || plant == 'x') {
                ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
                ASSERT_EQ(::chmod(at.c_str(), plant == 'p' ? 0700 : 0777), 0);
            }
            if (plant == 'x') {
                ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
            }
            if (plant == 'l') std::filesystem::create_directory_symlink(target.path(), at);
            if (plant == 'f') temp.WriteFile(at.filename().string(), "");
        }
        const std::string got = win32::FallbackRuntimeDir(temp.path().string());
        if (c.want < 0) {
            EXPECT_EQ(got, "");
            continue;
        }
        EXPECT_EQ(got, (temp.path() / name(c.want)).string());
        EXPECT_TRUE(win32::IsPrivateFolder(got));
    }
}
