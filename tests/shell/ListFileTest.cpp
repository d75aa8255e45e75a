/*
 * Checks the functions that name, read, take and delete list files, each against real files in
 * temporary folders. A launcher writes a list as base64 lines; ReadListFile turns it into paths
 * and removes it, while TakeListFile moves it to a hidden name that carries a process id, a number
 * and the page word. TakeAbandonedLaunches later finds such names and gives back a page word and a
 * new name for each list whose owner is gone. The tests on odd names and file kinds hold these
 * functions to regular files directly inside the given folder.
 */
#include "ListFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CBase64Ex.h"
#include "ListFileLine.h"
#include "NoReplaceRenameSwitch.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// One line as a launcher writes it: base64 of the UTF-16LE path and its NUL.
std::string Line(const std::wstring& path) { return shell_testing::ListFileLine(path); }

// Differs from Line only in leaving out the two zero bytes at the end: a path of 10 UTF-16 units
// gives 20 bytes here and 22 there. A reader that cut off the last unit without looking at it
// would lose a character of the path.
std::string NoTerminatorLine(const std::wstring& path) {
    const std::string bytes = win32::EncodeUtf16Le(path);
    return CBase64Ex::Encode(bytes.data(), bytes.size());
}

// The match is exact: another case, a trailing space or only part of a word gives 11, the same as
// an empty word.
TEST(ListFileTest, CommandWordsNameTheirModules) {
    const struct {
        const wchar_t* word;
        int id;
    } kRows[] = {{L"compressimage", 1}, {L"compressvideo", 2}, {L"compresspdf", 4}, {L"pdf2image", 9},
                 {L"image2pdf", 10},    {L"CompressPdf", 11},  {L"", 11},           {L"compresspdf ", 11},
                 {L"image", 11}};
    for (const auto& row : kRows) EXPECT_EQ(ModuleIdForCommandWord(row.word), row.id) << win32::EncodeUtf8(row.word);
}

// Two dots in a row are refused anywhere, even inside a..b, and so are a slash, a backslash and a
// colon. Spaces and single dots are allowed; the empty name is not.
TEST(ListFileTest, OnlyBareNamesArePlain) {
    const struct {
        const wchar_t* name;
        bool plain;
    } kRows[] = {{L"list.txt", true},       {L"a b.lst", true},          {L"", false},
                 {L"../x", false},          {L"..", false},             {L"a..b", false},
                 {L"/etc/passwd", false},   {L"../../etc/passwd", false}, {L"sub/list", false},
                 {L"c:list", false},        {L"a\\b", false}};
    for (const auto& row : kRows) EXPECT_EQ(IsPlainListFileName(row.name), row.plain) << win32::EncodeUtf8(row.name);
}

class ListFileReadTest : public ::testing::Test {
protected:
    // The true asks for a closing separator, which the tests rely on when they append a name or a
    // subfolder directly.
    std::wstring Folder() const { return m_temp.Wide(true); }
    // An existing file whose path has exactly `length` characters.
    std::wstring FileOfLength(size_t length) {
        // The length must be at least that of the folder's path, since the unsigned subtraction
        // below would otherwise wrap round to a huge count. With a folder path of 30 characters, a
        // length of 200 gives a name of 170 times n.
        const std::wstring base = m_files.Wide(true);
        std::wstring path = base + std::wstring(length - base.size(), L'n');
        fs::path native(win32::PathToNative(path));
        std::ofstream(native) << "x";
        return path;
    }
    std::wstring Existing(const std::string& name) {
        m_files.WriteFile(name, "%PDF");
        return m_files.Wide(true) + win32::DecodeUtf8(name);
    }

    // The lists lie in m_temp and the files they name in m_files, so a test can compare the whole
    // content of the list folder without meeting the listed files.
    TempDir m_temp;
    TempDir m_files;
};

// A path that does not exist is still returned, and a line that cannot be decoded keeps its place
// as an empty path. Duplicates count the repeats only: a, a, b, a gives the paths a and b and two
// duplicates.
TEST_F(ListFileReadTest, ReadsPathsAndDeletesTheFile) {
    const std::wstring a = Existing("a.pdf"), b = Existing("名字 b.pdf"), c = m_files.Wide(true) + L"missing.pdf";
    const struct {
        const char* name;
        std::string content;
        std::vector<std::wstring> paths;
        size_t tooLong;
        size_t duplicates;
    } kRows[] = {
        {"three paths", Line(a) + "\n" + Line(b) + "\n" + Line(c) + "\n", {a, b, c}, 0, 0},
        {"CRLF lines and no final line feed", Line(a) + "\r\n" + Line(b), {a, b}, 0, 0},
        {"invalid base64 gives an empty path", Line(a) + "\n***\n", {a, L""}, 0, 0},
        {"UTF-16 without its terminator keeps its last character", NoTerminatorLine(a) + "\n", {a}, 0, 0},
        {"duplicates are listed once", Line(a) + "\n" + Line(a) + "\n" + Line(b) + "\n" + Line(a) + "\n", {a, b}, 0, 2},
        {"an empty file", "", {}, 0, 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, because the read below deletes it.
        m_temp.WriteFile("list.txt", row.content);
        const ListFileContents got = ReadListFile(Folder(), L"list.txt");
        EXPECT_EQ(got.paths, row.paths);
        EXPECT_EQ(got.tooLong.size(), row.tooLong);
        EXPECT_EQ(got.duplicates.size(), row.duplicates);
        EXPECT_FALSE(fs::exists(m_temp.path() / "list.txt"));
    }
}

TEST_F(ListFileReadTest, PathsLongerThan200CharactersAreRejected) {
    // The two sides of the limit: 200 characters still pass and 201 do not.
    const std::wstring ok = FileOfLength(200), tooLong = FileOfLength(201);
    const std::wstring missingLong = m_files.Wide(true) + std::wstring(230, L'm');
    m_temp.WriteFile("l", Line(ok) + "\n" + Line(tooLong) + "\n" + Line(missingLong) + "\n");
    const ListFileContents got = ReadListFile(Folder(), L"l");
    // A path that does not exist has no long form and passes, to fail where it is loaded.
    EXPECT_EQ(got.paths, (std::vector<std::wstring>{ok, missingLong}));
    EXPECT_EQ(got.tooLong, std::vector<std::wstring>{tooLong});
}

TEST_F(ListFileReadTest, NamesOutsideTheFolderReadAndDeleteNothing) {
    TempDir outside;
    // Both files hold a valid line, so an empty result shows that the name was refused and not
    // that the content was unreadable.
    const fs::path victim = outside.WriteFile("victim.txt", Line(L"/x") + "\n");
    const fs::path sub = m_temp.WriteFile("sub/list", Line(L"/x") + "\n");
    const std::wstring names[] = {win32::DecodeUtf8(victim.string()),
                                  L"../" + win32::DecodeUtf8(outside.path().filename().string()) + L"/victim.txt",
                                  L"sub/list", L""};
    for (const std::wstring& name : names) {
        EXPECT_TRUE(ReadListFile(Folder(), name).paths.empty());
        // Deleting is tried separately, as it takes a name of its own and must refuse the same
        // ones.
        DeleteListFile(Folder(), name);
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(sub));
}

TEST_F(ListFileReadTest, AFolderOrAFifoIsNotReadAndAFolderStays) {
    fs::create_directory(m_temp.path() / "dir");
    ASSERT_EQ(::mkfifo((m_temp.path() / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(ReadListFile(Folder(), L"dir").paths.empty());
    EXPECT_TRUE(fs::is_directory(m_temp.path() / "dir"));
    // No writer ever opens the FIFO: reading it must not wait for one.
    EXPECT_TRUE(ReadListFile(Folder(), L"fifo").paths.empty());
}

TEST_F(ListFileReadTest, AMissingFileOrFolderGivesNothing) {
    EXPECT_TRUE(ReadListFile(Folder(), L"none.txt").paths.empty());
    EXPECT_TRUE(ReadListFile(Folder() + L"absent/", L"none.txt").paths.empty());
    EXPECT_TRUE(ReadListFile(L"", L"none.txt").paths.empty());
}

TEST_F(ListFileReadTest, ALinkIsRemovedButItsTargetIsNeitherReadNorDeleted) {
    TempDir outside;
    // The target lists a file that exists, so following the link would give one path instead of
    // none.
    const fs::path target = outside.WriteFile("t.txt", Line(Existing("a.pdf")) + "\n");
    fs::create_symlink(target, m_temp.path() / "link");
    EXPECT_TRUE(ReadListFile(Folder(), L"link").paths.empty());
    // is_symlink looks at the link itself, whereas exists would follow it to the target.
    EXPECT_FALSE(fs::is_symlink(m_temp.path() / "link"));
    EXPECT_TRUE(fs::exists(target));
}

// A taken list is named after its page, and nothing but a plain name of a regular file is taken.
TEST_F(ListFileReadTest, ATakenListCarriesItsPageWordAndOnlyARegularFileIsTaken) {
    m_temp.WriteFile("a.lst", "x");
    const std::wstring pid = std::to_wstring(::getpid());
    const std::wstring taken = TakeListFile(Folder(), L"a.lst", L"pdf2image");
    EXPECT_EQ(taken.rfind(L".launch-" + pid + L"-", 0), 0u) << win32::EncodeUtf8(taken);
    EXPECT_TRUE(taken.ends_with(L"-pdf2image.lst")) << win32::EncodeUtf8(taken);
    EXPECT_FALSE(fs::exists(m_temp.path() / "a.lst"));
    m_temp.WriteFile("b.lst", "x");
    // A word that names no page is left out of the new name, but the list is taken all the same.
    const std::wstring noPage = TakeListFile(Folder(), L"b.lst", L"nopage");
    EXPECT_TRUE(noPage.ends_with(L".lst") && noPage.find(L"nopage") == std::wstring::npos) << win32::EncodeUtf8(noPage);

    fs::create_directory(m_temp.path() / "dir");
    ASSERT_EQ(::mkfifo((m_temp.path() / "fifo").c_str(), 0600), 0);
    // The link is made before its target, which the next line writes. By the time of the loop it
    // leads to a regular file, so it is refused for being a link and not for leading nowhere.
    fs::create_symlink(m_temp.path() / "c.lst", m_temp.path() / "link");
    m_temp.WriteFile("c.lst", "x");
    for (const wchar_t* name : {L"missing.lst", L".", L"..", L"dir", L"fifo", L"link", L"../c.lst"}) {
        EXPECT_EQ(TakeListFile(Folder(), name, L"compresspdf"), L"") << win32::EncodeUtf8(name);
    }
    // A refused entry stays where it was, unlike in ReadListFile, which removes a link.
    EXPECT_TRUE(fs::is_fifo(m_temp.path() / "fifo"));
    EXPECT_TRUE(fs::is_symlink(m_temp.path() / "link"));
}

// Where the file system has no no-replace rename (FAT), a list is taken all the same, whole, and
// a hand-off's own move takes it too; nothing that bears the new name is replaced.
TEST_F(ListFileReadTest, AListIsTakenWhereTheFileSystemHasNoNoReplaceRename) {
    // A named object lives to the end of the test and so covers both moves below; an unnamed one
    // would be gone before the first.
    const testing_support::NoReplaceRenameUnsupported fat;
    m_temp.WriteFile("a.lst", Line(L"/a.pdf"));
    const std::wstring taken = TakeListFile(Folder(), L"a.lst", L"compresspdf");
    ASSERT_FALSE(taken.empty());
    EXPECT_FALSE(fs::exists(m_temp.path() / "a.lst"));
    EXPECT_EQ(TempDir::ReadFile(m_temp.path() / win32::EncodeUtf8(taken)), Line(L"/a.pdf"));
    // Removed so that the folder holds only the abandoned list when it is searched below.
    DeleteListFile(Folder(), taken);
    // An abandoned list is taken again the same way.
    m_temp.WriteFile(".launch-999999999-1-pdf2image.lst", Line(L"/b.pdf"));
    // The id 999999999 is above the highest that Linux gives out, 4194304, so no running process
    // can own that list.
    const std::vector<std::vector<std::wstring>> again = TakeAbandonedLaunches(Folder());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][0], L"pdf2image");
    EXPECT_EQ(TempDir::ReadFile(m_temp.path() / win32::EncodeUtf8(again[0][1])), Line(L"/b.pdf"));
}

// Lists taken by a process that is gone go to their pages again, in the order they were taken;
// one without a page is deleted, and those of a process still running stay.
TEST_F(ListFileReadTest, ListsTakenByAProcessThatIsGoneAreTakenAgain) {
    // Gives an id that has just become free. The child leaves through _exit, so it runs none of
    // the test program's exit handlers, and waitpid must come before the id is used, since a child
    // not yet waited for still holds it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    // The parent serves as a running process other than this one.
    const std::string running = std::to_string(::getppid());
    // The later list is written first, and its number sorts before 9 as text. Only comparing 9 and
    // 10 as numbers puts compresspdf ahead of pdf2image.
    m_temp.WriteFile(".launch-" + gone + "-10-pdf2image.lst", "second");
    m_temp.WriteFile(".launch-" + gone + "-9-compresspdf.lst", "first");
    m_temp.WriteFile(".launch-" + gone + "-11.lst", "no page");
    m_temp.WriteFile(".launch-" + running + "-1-compresspdf.lst", "running");
    m_temp.WriteFile("other.lst", "caller's");

    const std::vector<std::vector<std::wstring>> launches = TakeAbandonedLaunches(Folder());
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0][0], L"compresspdf");
    EXPECT_EQ(launches[1][0], L"pdf2image");
    const auto contents = [&](const std::wstring& name) {
        std::ifstream in(m_temp.path() / win32::PathToNative(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents(launches[0][1]), "first");
    EXPECT_EQ(contents(launches[1][1]), "second");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_temp.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // Four names remain: the running process's list, the caller's own and the two taken again
    // under new names. Both sides are sorted because a directory is read in no fixed order.
    std::vector<std::string> expected = {".launch-" + running + "-1-compresspdf.lst", "other.lst",
                                         win32::EncodeUtf8(launches[0][1]), win32::EncodeUtf8(launches[1][1])};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// A list named with this process's id was left by an earlier process that had the id (a pid
// reused, or another pid namespace): this process has taken nothing yet, so it is taken again.
TEST_F(ListFileReadTest, ListsLeftUnderThisProcesssIdByAnEarlierProcessAreTakenAgain) {
    // This id does belong to a running process, so a check for that alone would leave the list
    // lying, as it does with the parent's in the test above.
    const std::string own = std::to_string(::getpid());
    m_temp.WriteFile(".launch-" + own + "-3-compresspdf.lst", "left before");

    const std::vector<std::vector<std::wstring>> launches = TakeAbandonedLaunches(Folder());
    ASSERT_EQ(launches.size(), 1u) << "a list under this process's id was left where it lay";
    EXPECT_EQ(launches[0][0], L"compresspdf");
    std::ifstream in(m_temp.path() / win32::PathToNative(launches[0][1]));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left before");
}

}  // namespace
