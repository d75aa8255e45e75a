#include "DroppedPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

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
    std::vector<std::wstring> unreadable;
    ExpandNamedPaths({root + L"/a.pdf", root + L"/x.pdf", root + L"/d", L"/dev/null", root + L"/gone.pdf"}, paths,
                     unreadable);
    EXPECT_EQ(SortedNames(paths), SortedNames({root + L"/a.pdf", root + L"/d/b.pdf"}));
    EXPECT_EQ(SortedNames(unreadable),
              SortedNames({root + L"/x.pdf", root + L"/d/y.pdf", L"/dev/null", root + L"/gone.pdf"}));
}
