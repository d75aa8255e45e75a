/*
 * Checks wke::PrepareStorageFile on real temporary folders: what it creates, which modes it sets
 * and when it refuses. Folders and files it makes are private to the user. A file already there is
 * narrowed but keeps its contents, while a folder already there keeps its mode.
 */
#include "CWkeStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

// The permission bits alone, with the file type masked off. A path that cannot be read gives 0,
// which matches none of the modes expected here.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A permissive umask, so the modes seen are the ones asked for.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(CWkeStorageTest, MissingFoldersAre0700AndTheFile0600) {
    testing_support::TempDir dir;
    // Under a mask of 077 a file asked for as 0666 would still show 0600 and pass; with mask 0 it
    // shows 0666.
    ScopedUmask mask(0);
    const auto file = dir.path() / "data" / "ZoVIRAzovezidEr" / "cookie.dat";
    std::string error;
    ASSERT_TRUE(wke::PrepareStorageFile(file.string(), &error)) << error;
    EXPECT_EQ(ModeOf(dir.path() / "data"), 0700u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(CWkeStorageTest, ExistingFileIsNarrowedAndKept) {
    testing_support::TempDir dir;
    const auto file = dir.WriteFile("cookie.dat", "kept");
    // Starts wider than 0600, so the mode checked below must come from the call.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    std::string error;
    ASSERT_TRUE(wke::PrepareStorageFile(file.string(), &error)) << error;
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(testing_support::TempDir::ReadFile(file), "kept");
}

TEST(CWkeStorageTest, ExistingFolderKeepsItsMode) {
    testing_support::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(wke::PrepareStorageFile((dir.path() / "cookie.dat").string(), &error)) << error;
    EXPECT_EQ(ModeOf(dir.path()), 0755u);
}

TEST(CWkeStorageTest, UnusablePlacesFailWithAReason) {
    testing_support::TempDir dir;
    const auto plain = dir.WriteFile("plain", "x");
    const auto target = dir.WriteFile("target", "x");
    // Wider than 0600 on purpose: a call that followed the link would narrow the target, and the
    // last check would show it.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const auto link = dir.path() / "link.dat";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const struct {
        std::string file;
        const char* reason;
    } kCases[] = {
        {(plain / "cookie.dat").string(), "not a folder"},  // a file where a folder should be
        {link.string(), "open"},                     // a link is not followed
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(wke::PrepareStorageFile(c.file, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(ModeOf(target), 0644u);  // the link's target was not touched
}

}  // namespace
