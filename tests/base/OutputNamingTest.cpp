/*
 * Runs the naming functions against real temporary folders and checks both the returned path and
 * what is on disk. MakeUniqueFilePath and CreateUniqueFile reserve a name by creating the file, so
 * a repeated call finds the earlier result taken and moves to the next number; the order of calls
 * within a test therefore matters. Both return an empty string when they can't reserve a name, and
 * the directory tree functions return false on failure. MakeOutputFolder returns a path even when
 * no folder could be made.
 */
#include "OutputNaming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "Utf.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// W and N convert between the wide paths the tested functions use and the native paths
// std::filesystem works on.
std::wstring W(const fs::path& p) { return win32::PathFromNative(p.string()); }
fs::path N(const SStringW& p) { return fs::path(win32::PathToNative(p.str())); }
// Counts direct entries of any kind, without descending into subfolders.
size_t CountEntries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(OutputNamingTest, UniqueFilePathCountsUpFromOne) {
    TempDir dir;
    const std::wstring folder = dir.Wide();
    // Nothing is deleted between rounds: the empty file left by one round is what forces the next
    // number.
    for (const wchar_t* want : {L"/report.pdf", L"/report(1).pdf", L"/report(2).pdf"}) {
        const SStringW got = MakeUniqueFilePath(folder, L"report", L"pdf");
        EXPECT_EQ(got, folder + want);
        EXPECT_TRUE(fs::is_regular_file(N(got)));
        EXPECT_EQ(fs::file_size(N(got)), 0u);
    }
    // A folder given with its separator gives the same names, without a second one.
    EXPECT_EQ(MakeUniqueFilePath(dir.Wide(true), L"report", L"pdf"), folder + L"/report(3).pdf");
}

TEST(OutputNamingTest, UniqueFilePathTreatsEveryExistingEntryAsTaken) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder.pdf");
    dir.WriteFile("file.pdf", "keep");
    // Opening a FIFO for writing normally blocks until a reader appears, so code that opened this
    // entry instead of skipping it could hang the test.
    ASSERT_EQ(mkfifo((dir.path() / "fifo.pdf").c_str(), 0600), 0);
    // A check that follows links would report this name as free, although the link itself already
    // occupies it.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.pdf");
    for (const wchar_t* name : {L"folder", L"file", L"fifo", L"dangling"}) {
        SCOPED_TRACE(win32::EncodeUtf8(name));
        EXPECT_EQ(MakeUniqueFilePath(dir.Wide(), name, L"pdf"), dir.Wide() + L"/" + name + L"(1).pdf");
    }
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "file.pdf"), "keep");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));  // the link's target was not created
}

TEST(OutputNamingTest, UniqueFilePathKeepsUnusualNamesAsGiven) {
    TempDir dir;
    const struct {
        const wchar_t* name;
        const wchar_t* ext;
    } kCases[] = {
        {L"with space", L"pdf"}, {L"quote\"d'", L"png"}, {L"100%s %d", L"jpg"},
        {L"$HOME", L"mp4"},      {L"new\nline", L"txt"}, {L"报告 最终", L"pdf"},
    };
    // The second call matters because the number is put between name and extension there; "100%s
    // %d" must come through that step unchanged, not be read as a format.
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.name));
        const std::wstring base = dir.Wide() + L"/" + c.name;
        EXPECT_EQ(MakeUniqueFilePath(dir.Wide(), c.name, c.ext), base + L"." + c.ext);
        EXPECT_EQ(MakeUniqueFilePath(dir.Wide(), c.name, c.ext), base + L"(1)." + c.ext);
        EXPECT_TRUE(fs::exists(N(base + L"(1)." + c.ext)));
    }
}

TEST(OutputNamingTest, UniqueFilePathStaysBelowMaxPath) {
    TempDir dir;
    const std::wstring folder = dir.Wide(true);
    // A name making "folder/name.pdf" exactly `length` characters long.
    const auto nameFor = [&](size_t length) { return std::wstring(length - folder.size() - 4, L'n'); };

    // 260 is the first length refused, as the result must stay below MAX_PATH; 259 is the longest
    // accepted.
    EXPECT_EQ(MakeUniqueFilePath(folder, nameFor(260), L"pdf"), L"");
    EXPECT_EQ(MakeUniqueFilePath(folder, nameFor(300), L"pdf"), L"");
    EXPECT_EQ(CountEntries(dir.path()), 0u);  // nothing created for a name that is too long

    const SStringW at259 = MakeUniqueFilePath(folder, nameFor(259), L"pdf");
    EXPECT_EQ(at259.GetLength(), 259);
    EXPECT_EQ(MakeUniqueFilePath(folder, nameFor(259), L"pdf"), L"");  // name(1).pdf would have 262

    // Here the plain name fits, but adding "(1)" makes 258 + 3 = 261 characters, so the second
    // call fails too.
    const SStringW at258 = MakeUniqueFilePath(folder, nameFor(258), L"pdf");
    EXPECT_EQ(at258.GetLength(), 258);
    EXPECT_EQ(MakeUniqueFilePath(folder, nameFor(258), L"pdf"), L"");
    // Only the 259- and 258-character files exist; the refused calls left nothing behind.
    EXPECT_EQ(CountEntries(dir.path()), 2u);
}

TEST(OutputNamingTest, UniqueFilePathStopsWhenTheFolderIsUnusable) {
    TempDir dir;
    dir.WriteFile("file", "x");
    const struct {
        std::wstring folder;
    } kCases[] = {
        {dir.Wide() + L"/missing"},
        {dir.Wide() + L"/missing/deeper/"},
        {dir.Wide() + L"/file"},  // a file stands where the folder should be
        {L""},                    // never the file-system root
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.folder));
        EXPECT_EQ(MakeUniqueFilePath(c.folder, L"report", L"pdf"), L"");
    }
    // With an empty folder, simply joining folder, separator and name would give this path. The
    // check presumes that no such file was there before.
    EXPECT_FALSE(fs::exists("/report.pdf"));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "file"), "x");
}

// The limit counts the plain name too: "r.x" plus r(1) to r(65534) makes 65535 names. With all of
// them taken the call gives up, and freeing the last one shows that it is still tried.
TEST(OutputNamingTest, UniqueFilePathTriesAtMost65535Names) {
    TempDir dir;
    dir.WriteFile("r.x", "");
    for (int n = 1; n <= 65534; ++n) {
        // The temporary stream creates an empty file and closes it at the end of the statement, so
        // the loop doesn't pile up open files.
        std::ofstream(dir.path() / ("r(" + std::to_string(n) + ").x"));
    }
    EXPECT_EQ(MakeUniqueFilePath(dir.Wide(), L"r", L"x"), L"");
    EXPECT_FALSE(fs::exists(dir.path() / "r(65535).x"));
    fs::remove(dir.path() / "r(65534).x");
    EXPECT_EQ(MakeUniqueFilePath(dir.Wide(), L"r", L"x"), dir.Wide() + L"/r(65534).x");
}

// Numbering differs from MakeUniqueFilePath: the first duplicate gets "_0", not "(1)".
TEST(OutputNamingTest, CreateUniqueFileAddsUnderscoreNumbers) {
    TempDir dir;
    const std::wstring path = dir.Wide() + L"/a.png";
    for (const wchar_t* want : {L"/a.png", L"/a_0.png", L"/a_1.png"}) {
        const SStringW got = CreateUniqueFile(path);
        EXPECT_EQ(got, dir.Wide() + want);
        EXPECT_TRUE(fs::is_regular_file(N(got)));
    }
    fs::create_directory(dir.path() / "a_2.png");  // a folder takes a name too
    EXPECT_EQ(CreateUniqueFile(path), dir.Wide() + L"/a_3.png");
}

// The number goes before the last dot of the final path component, so "b.tar.gz" becomes
// "b.tar_0.gz". Without a dot there, it goes at the end.
TEST(OutputNamingTest, CreateUniqueFileTakesTheExtensionFromTheName) {
    TempDir dir;
    fs::create_directory(dir.path() / "out.d");
    const struct {
        const char* relative;
        const wchar_t* second;
    } kCases[] = {
        {"out.d/readme", L"/out.d/readme_0"},  // the folder's dot is no extension
        {"noext", L"/noext_0"},
        {"b.tar.gz", L"/b.tar_0.gz"},
        {"中 文 %d.jpg", L"/中 文 %d_0.jpg"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relative);
        const std::wstring path = W(dir.path() / c.relative);
        EXPECT_EQ(CreateUniqueFile(path), path);
        EXPECT_EQ(CreateUniqueFile(path), dir.Wide() + c.second);
    }
}

TEST(OutputNamingTest, CreateUniqueFileFailsAtOnceWhenNothingCanBeReserved) {
    TempDir dir;
    dir.WriteFile("file", "x");
    // The part after the folder alone is 200 + 1 + 60 + 4 = 265 characters, so this path is over
    // the limit wherever the temporary folder lies.
    const std::wstring tooLong = dir.Wide(true) + std::wstring(200, L'n') + L"/" + std::wstring(60, L'm') + L".png";
    for (const std::wstring& path : {dir.Wide() + L"/missing/a.png", dir.Wide() + L"/file/a.png", dir.Wide(true),
                                     std::wstring(), tooLong}) {
        SCOPED_TRACE(win32::EncodeUtf8(path));
        EXPECT_EQ(CreateUniqueFile(path), L"");
    }
    // The name itself fits but every numbered variant would reach MAX_PATH.
    const std::wstring at259 = dir.Wide(true) + std::wstring(259 - dir.Wide(true).size() - 4, L'n') + L".png";
    EXPECT_EQ(CreateUniqueFile(at259), at259);
    // "_0" would bring the path to 259 + 2 = 261 characters.
    EXPECT_EQ(CreateUniqueFile(at259), L"");
}

TEST(OutputNamingTest, OutputFolderSkipsOnlyPlainFiles) {
    TempDir dir;
    const std::wstring base = dir.Wide() + L"/Batch 中";
    EXPECT_EQ(MakeOutputFolder(base), base + L"/");
    EXPECT_TRUE(fs::is_directory(N(base)));
    // This file shows that later calls reuse the folder with its contents and do not recreate it
    // or move on to a numbered one.
    fs::path marker = N(base) / "keep";
    std::ofstream(marker).put('x');
    EXPECT_EQ(MakeOutputFolder(base), base + L"/");  // an existing folder is used as it is
    EXPECT_EQ(MakeOutputFolder(base + L"/"), base + L"/");
    EXPECT_TRUE(fs::exists(marker));

    const std::wstring fileBase = dir.Wide() + L"/Out";
    dir.WriteFile("Out", "x");
    EXPECT_EQ(MakeOutputFolder(fileBase), fileBase + L"(0)/");
    EXPECT_TRUE(fs::is_directory(N(fileBase + L"(0)")));
    // The folder from the previous call has to go before a plain file can take the same name. With
    // both "Out" and "Out(0)" being files, the search goes on to "(1)".
    fs::remove(N(fileBase + L"(0)"));
    dir.WriteFile("Out(0)", "x");
    EXPECT_EQ(MakeOutputFolder(fileBase), fileBase + L"(1)/");
}

// A returned path is no proof that the folder exists. The parent is missing here and is not
// created, yet the result looks the same as on success, so callers learn of the failure only when
// they use the folder.
TEST(OutputNamingTest, OutputFolderFailuresAreNotReported) {
    TempDir dir;
    const std::wstring base = dir.Wide() + L"/missing/Batch";
    EXPECT_EQ(MakeOutputFolder(base), base + L"/");
    EXPECT_FALSE(fs::exists(N(base)));
    EXPECT_EQ(MakeOutputFolder(L""), L"");  // never the file-system root
}

// The rows share one temporary folder and run in order: the second finds the tree made by the
// first. A trailing or doubled separator adds no level, so "/p//q" gives "p/q".
TEST(OutputNamingTest, DirTreeCreatesEveryMissingLevel) {
    TempDir dir;
    const struct {
        std::wstring path;
        const char* check;
    } kCases[] = {
        {dir.Wide() + L"/a/b/c", "a/b/c"},
        {dir.Wide() + L"/a/b/c", "a/b/c"},  // existing: still true
        {dir.Wide() + L"/x y/中文/$z/", "x y/中文/$z"},
        {dir.Wide() + L"/p//q", "p/q"},
        {dir.Wide() + L"/name.", "name."},  // no Windows trailing-dot rule here
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.path));
        EXPECT_TRUE(CreateDirTree(c.path));
        EXPECT_TRUE(fs::is_directory(dir.path() / c.check));
    }
    EXPECT_TRUE(CreateDirTreeStd(dir.Wide() + L"/std/one"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "std" / "one"));
}

TEST(OutputNamingTest, DirTreeFailsOnAFileInTheWay) {
    TempDir dir;
    dir.WriteFile("a/file", "x");
    // The walk can't pass "file", since a plain file can't hold "b".
    EXPECT_FALSE(CreateDirTree(dir.Wide() + L"/a/file/b/c"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a"));  // levels made before stay
    EXPECT_FALSE(CreateDirTree(dir.Wide() + L"/a/file"));  // a file is no folder
    EXPECT_FALSE(CreateDirTreeStd(dir.Wide() + L"/a/file/"));
    EXPECT_FALSE(CreateDirTree(L""));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "a" / "file"), "x");
}

// Each round adds 51 characters, so the path ends between 400 and 450, well past the 260 that
// limits the file naming functions. Each component stays at 50 characters, so only the total
// length is tested.
TEST(OutputNamingTest, DirTreeHandlesLongPaths) {
    TempDir dir;
    std::wstring path = dir.Wide();
    while (path.size() < 400) path += L"/" + std::wstring(50, L'l');
    EXPECT_TRUE(CreateDirTree(path));
    EXPECT_TRUE(fs::is_directory(N(path)));
}
