/*
 * Checks which source paths need a link before Ghostscript can read them, and that counting pages
 * works for such sources and leaves no link behind. The first test asks NeedsLink about bare path
 * strings, where a folder's name counts as much as the file's; the second counts the pages of real
 * files in refused folders, then looks through the process scratch folder.
 */
#include "GsSourceLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GsTestSupport.h"
#include "PdfPageCount.h"
#include "ProcessScratch.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(GsSourceLinkTest, OnlyNamesThatBeginAsARefusedDeviceNeedALink) {
    const struct {
        const char* path;
        bool needs;
    } kCases[] = {
        {"/a/b.pdf", false},
        {"/a/%pipe%echo.pdf", true},
        {"/a/%pipe.pdf", true},
        {"/a/|b.pdf", true},
        {"/%pipe%dir/b.pdf", true},
        {"/a/|dir/b.pdf", true},
        {"%pipe%b.pdf", true},
        {"/a/x%pipe%.pdf", false},  // only a name's start counts
        {"/a/b|.pdf", false},
        {"/a/%PIPE%b.pdf", false},
        {"/a/%stdin.pdf", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GsSourceLink::NeedsLink(c.path), c.needs);
    }
}

TEST(GsSourceLinkTest, SourcesInFoldersGhostscriptRefusesStillCountAndTheLinkGoes) {
    gs_test::UseBuiltWorker();
    testing_support::TempDir dir;
    ASSERT_TRUE(pdf_fixtures::MakeFixtureSet(dir.path()));
    for (const char* folder : {"%pipe%dir", "|dir"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir.path() / folder);
        const fs::path file = dir.path() / folder / "x.pdf";
        fs::copy_file(dir.path() / "text.pdf", file);
        EXPECT_EQ(GetPdfPageCount(gs_test::Wide(file)), 3);
        for (const auto& entry : fs::directory_iterator(win32::ProcessScratchDir())) {
            // A search from position 0 backwards can match only at the front, so 0 means a name
            // beginning with "src-"; other entries may stay in the scratch folder.
            EXPECT_NE(entry.path().filename().string().rfind("src-", 0), 0u) << entry.path();
        }
    }
}

}  // namespace
