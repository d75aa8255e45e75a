#include "DroppedPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SDlgMain.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;

namespace {

std::vector<std::wstring> SortedNames(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// No page may be offered a FIFO, device or socket: named or found below a folder, it is reported
// with the unreadable names instead.
TEST(DroppedPathsTest, SpecialFilesNamedOrInsideFoldersAreReportedNotHandedOn) {
    TempDir dir;
    const std::wstring root = dir.Wide();
    dir.WriteFile("a.pdf", "%PDF-");
    dir.WriteFile("d/b.pdf", "%PDF-");
    ASSERT_EQ(mkfifo((dir.path() / "x.pdf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path() / "d" / "y.pdf").c_str(), 0600), 0);
    std::vector<std::wstring> paths;
    FailureMap refused;
    EXPECT_TRUE(ExpandNamedPaths({root + L"/a.pdf", root + L"/x.pdf", root + L"/d", L"/dev/null", root + L"/gone.pdf"},
                                 paths, refused));
    EXPECT_EQ(SortedNames(paths), SortedNames({root + L"/a.pdf", root + L"/d/b.pdf"}));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(SortedNames(refused[SDlgMain::kReasonUnreadableName]),
              SortedNames({root + L"/x.pdf", root + L"/d/y.pdf", L"/dev/null", root + L"/gone.pdf"}));
}

// A named folder that gives no file at all is named in the report, so it does not vanish
// without a word; a folder with files gives them, whatever the page makes of them.
TEST(DroppedPathsTest, AFolderThatGivesNoFileIsReportedUnderItsOwnReason) {
    TempDir dir;
    const std::wstring root = dir.Wide();
    std::filesystem::create_directories(dir.path() / "empty");
    std::filesystem::create_directories(dir.path() / "hollow" / "a" / "b");
    dir.WriteFile("full/notes.txt", "x");
    std::vector<std::wstring> paths;
    FailureMap refused;
    EXPECT_TRUE(ExpandNamedPaths({root + L"/empty", root + L"/hollow/", root + L"/full"}, paths, refused));
    EXPECT_EQ(paths, std::vector<std::wstring>{root + L"/full/notes.txt"});
    EXPECT_EQ(refused, (FailureMap{{SDlgMain::kReasonNoFileToLoad, {root + L"/empty", root + L"/hollow/"}}}));
}

// The walk asks before each entry it hands on; a "no" ends it there, with what it found so far.
TEST(DroppedPathsTest, TheWalkEndsWhenItsWatcherSaysStop) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) dir.WriteFile("many/" + std::to_string(i) + ".pdf", "x");
    dir.WriteFile("later.pdf", "x");
    std::vector<std::wstring> paths;
    FailureMap refused;
    int asked = 0;
    const bool completed = ExpandNamedPaths({dir.Wide() + L"/many", dir.Wide() + L"/later.pdf"}, paths, refused,
                                            [&asked](const std::wstring&) { return ++asked < 100; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(asked, 100);
    EXPECT_EQ(paths.size(), 99u);
    EXPECT_TRUE(refused.empty());
}

// One load walks each folder once, whichever of its names (or a link among them) leads there: the
// file comes once, and a name whose folder was already walked is no folder without files.
TEST(DroppedPathsTest, NamesOfOneLoadThatLeadToOneFolderGiveItsFilesOnce) {
    TempDir dir;
    const std::wstring root = dir.Wide();
    dir.WriteFile("d/a.pdf", "%PDF-");
    std::filesystem::create_directory_symlink(dir.path() / "d", dir.path() / "link");
    std::filesystem::create_directories(dir.path() / "outer");
    std::filesystem::create_directory_symlink(dir.path() / "d", dir.path() / "outer" / "in");
    std::vector<std::wstring> paths;
    FailureMap refused;
    EXPECT_TRUE(ExpandNamedPaths({root + L"/d", root + L"/link", root + L"/outer"}, paths, refused));
    EXPECT_EQ(paths, std::vector<std::wstring>{root + L"/d/a.pdf"});
    EXPECT_TRUE(refused.empty());
}
