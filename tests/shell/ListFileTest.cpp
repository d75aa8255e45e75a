#include "ListFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CBase64Ex.h"
#include "ListFileLine.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// One line as a launcher writes it: base64 of the UTF-16LE path and its NUL.
std::string Line(const std::wstring& path) { return shell_testing::ListFileLine(path); }

std::string NoTerminatorLine(const std::wstring& path) {
    const std::string bytes = win32::EncodeUtf16Le(path);
    return CBase64Ex::Encode(bytes.data(), bytes.size());
}

TEST(ListFileTest, CommandWordsNameTheirModules) {
    const struct {
        const wchar_t* word;
        int id;
    } kRows[] = {{L"compressimage", 1}, {L"compressvideo", 2}, {L"compresspdf", 4}, {L"pdf2image", 9},
                 {L"image2pdf", 10},    {L"CompressPdf", 11},  {L"", 11},           {L"compresspdf ", 11},
                 {L"image", 11}};
    for (const auto& row : kRows) EXPECT_EQ(ModuleIdForCommandWord(row.word), row.id) << win32::EncodeUtf8(row.word);
}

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
    std::wstring Folder() const { return m_temp.Wide(true); }
    // An existing file whose path has exactly `length` characters.
    std::wstring FileOfLength(size_t length) {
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

    TempDir m_temp;
    TempDir m_files;
};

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
        m_temp.WriteFile("list.txt", row.content);
        const ListFileContents got = ReadListFile(Folder(), L"list.txt");
        EXPECT_EQ(got.paths, row.paths);
        EXPECT_EQ(got.tooLong.size(), row.tooLong);
        EXPECT_EQ(got.duplicates.size(), row.duplicates);
        EXPECT_FALSE(fs::exists(m_temp.path() / "list.txt"));
    }
}

TEST_F(ListFileReadTest, PathsLongerThan200CharactersAreRejected) {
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
    const fs::path victim = outside.WriteFile("victim.txt", Line(L"/x") + "\n");
    const fs::path sub = m_temp.WriteFile("sub/list", Line(L"/x") + "\n");
    const std::wstring names[] = {win32::DecodeUtf8(victim.string()),
                                  L"../" + win32::DecodeUtf8(outside.path().filename().string()) + L"/victim.txt",
                                  L"sub/list", L""};
    for (const std::wstring& name : names) {
        EXPECT_TRUE(ReadListFile(Folder(), name).paths.empty());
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
    const fs::path target = outside.WriteFile("t.txt", Line(Existing("a.pdf")) + "\n");
    fs::create_symlink(target, m_temp.path() / "link");
    EXPECT_TRUE(ReadListFile(Folder(), L"link").paths.empty());
    EXPECT_FALSE(fs::is_symlink(m_temp.path() / "link"));
    EXPECT_TRUE(fs::exists(target));
}

}  // namespace
