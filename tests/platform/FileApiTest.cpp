/*
 * Checks Win32-style file calls against a real file system: creating, opening, closing,
 * attributes, folders, deletion, searches, free space and the splitting of paths. A test that
 * touches the disk builds its entries in a TempDir of its own, makes the wide-character call and
 * compares the result, and often GetLastError, with what the disk holds. W turns a native path
 * into the wide form the calls take, CreateNew fixes the arguments for exclusive creation, and
 * FindAll runs a whole search into a sorted map. GetLastError has to be read straight after the
 * failing call, because a later call may replace it.
 */
#include "FileApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Utf.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::wstring W(const fs::path& p) { return win32::PathFromNative(p.string()); }

// CREATE_NEW refuses a name that is already taken, so a returned handle means that this very call
// made the file. The caller owns the handle and has to pass it to CloseHandle.
HANDLE CreateNew(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_ALL, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Every entry a search reports, name to find data.
std::map<std::wstring, WIN32_FIND_DATAW> FindAll(const std::wstring& pattern) {
    // The map sorts by name, so tests can compare with fixed lists whatever order the folder
    // yields. A name reported twice would show once here.
    std::map<std::wstring, WIN32_FIND_DATAW> found;
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    // A search that cannot start gives an empty map, the same as no match; a test that needs the
    // error code calls FindFirstFileW itself.
    if (find == INVALID_HANDLE_VALUE) return found;
    // FindFirstFileW has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do {
        found[data.cFileName] = data;
    } while (FindNextFileW(find, &data));
    // FindNextFileW returns false at the end and on failure alike, and the error code is what
    // tells them apart. It is read before FindClose, which might change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return found;
}

}  // namespace

TEST(FileApiTest, CreateNewMakesAnEmptyFileOnlyWhenTheNameIsFree) {
    TempDir dir;
    // Names with characters that a shell, a format string or a Windows path would treat specially.
    // A backslash is an ordinary character in a POSIX name, so the last one must give a single
    // file and not a folder with a file in it.
    const std::vector<std::string> names = {"plain.pdf",     "with space.pdf", "quote\"d.pdf", "per%cent%s.pdf",
                                            "dollar$HOME",  "new\nline.txt",  "中文 文件.png", "-dash.txt",
                                            "back\\slash"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::wstring path = W(dir.path() / name);
        const HANDLE file = CreateNew(path);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(file));
        EXPECT_TRUE(fs::is_regular_file(dir.path() / name));
        EXPECT_EQ(fs::file_size(dir.path() / name), 0u);

        // The first handle is closed by now, so the refusal comes from the name being taken and
        // not from a file still open.
        EXPECT_EQ(CreateNew(path), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    }
}

TEST(FileApiTest, CreateNewTellsAnExistingNameFromOtherFailures) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    dir.WriteFile("file", "x");
    // The target is never created. A check that followed the link would find nothing and take the
    // name for free.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    const struct {
        const char* relative;
        DWORD error;
    } kCases[] = {
        {"folder", ERROR_FILE_EXISTS},         // any entry of the name is taken
        {"dangling", ERROR_FILE_EXISTS},       // a link is an entry even when its target is gone
        {"missing/x.pdf", ERROR_PATH_NOT_FOUND},
        {"file/x.pdf", ERROR_PATH_NOT_FOUND},  // a file stands where the folder should be
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(CreateNew(W(dir.path() / c.relative)), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // An empty path has to fail too; its error code is left open.
    EXPECT_EQ(CreateNew(L""), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateNew(W(dir.path() / "file")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "file"), "x");  // never truncated by a failed create
}

TEST(FileApiTest, OtherDispositions) {
    TempDir dir;
    const std::wstring path = W(dir.WriteFile("a.txt", "data"));
    // Opening an existing file for reading must leave its four bytes as they are.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "a.txt"), "data");

    // CREATE_ALWAYS on a file that exists empties it at once: "data" becomes "" though nothing is
    // written through the handle.
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "a.txt"), "");

    EXPECT_EQ(CreateFileW(W(dir.path() / "none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // 99 is no valid disposition. The file does exist, so the failure can be put down to the
    // argument alone.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, 99, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileApiTest, HandlesCloseOnceAndOnlyWithTheirOwnCall) {
    TempDir dir;
    const HANDLE file = CreateNew(W(dir.path() / "a"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The refused FindClose must not release the handle, or the CloseHandle after it would fail.
    EXPECT_FALSE(FindClose(file));  // a file is no search
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Neither null nor the value that a failed create returns counts as an open handle.
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));

    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW((dir.Wide() + L"/*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The same rule the other way round: after the refusal the search is still open, and FindClose
    // succeeds exactly once.
    EXPECT_FALSE(CloseHandle(find));  // a search is closed with FindClose
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    // A closed search cannot be continued; the old handle value is recognised as dead.
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileApiTest, AttributesByKindOfEntry) {
    TempDir dir;
    dir.WriteFile("file.txt", "x");
    dir.WriteFile(".hidden", "x");
    fs::create_directory(dir.path() / "folder");
    fs::create_directory(dir.path() / ".git");
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "folder-link");
    fs::create_symlink(dir.path() / "file.txt", dir.path() / "file-link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    // A plain open of a fifo for reading waits for a writer, so its attributes have to be found
    // without opening it that way.
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    const struct {
        const char* relative;
        DWORD want;
    } kCases[] = {
        {"file.txt", FILE_ATTRIBUTE_ARCHIVE},
        {".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {"folder", FILE_ATTRIBUTE_DIRECTORY},
        {"folder/", FILE_ATTRIBUTE_DIRECTORY},
        {".git", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {"folder-link", FILE_ATTRIBUTE_DIRECTORY},  // links are followed
        {"file-link", FILE_ATTRIBUTE_ARCHIVE},
        {"fifo", FILE_ATTRIBUTE_SYSTEM},            // neither file nor folder
        {"dangling", INVALID_FILE_ATTRIBUTES},
        {"missing", INVALID_FILE_ATTRIBUTES},
        {"file.txt/", INVALID_FILE_ATTRIBUTES},    // a file is no folder
        {"file.txt/x", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relative);
        const std::wstring path = W(dir.path() / c.relative);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), c.want);
        // One expected value drives three calls, so the path helpers cannot drift from
        // GetFileAttributesW. The fifo, for example, exists but is no directory. Results are
        // compared with FALSE because a BOOL may be any nonzero value.
        EXPECT_EQ(PathFileExistsW(path.c_str()) != FALSE, c.want != INVALID_FILE_ATTRIBUTES);
        // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be
        // ruled out before that bit is tested.
        EXPECT_EQ(PathIsDirectoryW(path.c_str()) != FALSE,
                  c.want != INVALID_FILE_ATTRIBUTES && (c.want & FILE_ATTRIBUTE_DIRECTORY));
    }
    // The table compares values only; this repeats the missing name to fix the error code as well.
    EXPECT_EQ(GetFileAttributesW(W(dir.path() / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(L""), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(PathFileExistsW(nullptr));
}

TEST(FileApiTest, CreateDirectoryMakesOneLevel) {
    TempDir dir;
    dir.WriteFile("file", "x");
    // The first case of the table below relies on this folder being there already.
    EXPECT_TRUE(CreateDirectoryW(W(dir.path() / "新 folder").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(dir.path() / "新 folder"));
    const struct {
        const char* relative;
        DWORD error;
    } kCases[] = {
        {"新 folder", ERROR_ALREADY_EXISTS},
        {"file", ERROR_ALREADY_EXISTS},
        {"a/b", ERROR_PATH_NOT_FOUND},
        {"file/b", ERROR_PATH_NOT_FOUND},
    };
    // For "a/b" the parent "a" does not exist and must not be made along the way. "file/b" gives
    // the same error because its parent is no folder.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relative);
        EXPECT_FALSE(CreateDirectoryW(W(dir.path() / c.relative).c_str(), nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(CreateDirectoryW(L"", nullptr));
}

TEST(FileApiTest, DeleteFileRemovesFilesAndLinksButNotFolders) {
    TempDir dir;
    dir.WriteFile("target", "keep");
    dir.WriteFile("gone $x", "x");
    fs::create_symlink(dir.path() / "target", dir.path() / "link");
    fs::create_directory(dir.path() / "folder");

    EXPECT_TRUE(DeleteFileW(W(dir.path() / "gone $x").c_str()));
    EXPECT_FALSE(fs::exists(dir.path() / "gone $x"));
    // Deleting a link removes the link itself; the target has to keep its content.
    EXPECT_TRUE(DeleteFileW(W(dir.path() / "link").c_str()));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "target"), "keep");

    // A refused folder must still stand afterwards, even though it is empty and could have been
    // removed.
    EXPECT_FALSE(DeleteFileW(W(dir.path() / "folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(DeleteFileW(W(dir.path() / "missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileApiTest, FindListsEveryEntryWithDotsAndSizes) {
    TempDir dir;
    dir.WriteFile("a.jpg", "12345");
    dir.WriteFile("中 文.png", "");
    dir.WriteFile(".hidden", "x");
    fs::create_directory(dir.path() / "sub");
    const auto found = FindAll(dir.Wide() + L"/*");
    std::vector<std::wstring> names;
    for (const auto& [name, data] : found) names.push_back(name);
    // The order is that of the character codes: the dot sorts before the letters, and the Chinese
    // name comes last. The pattern reports "." and ".." as well, so four created entries give six
    // names.
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L".hidden", L"a.jpg", L"sub", L"中 文.png"}));
    EXPECT_EQ(found.at(L"a.jpg").nFileSizeLow, 5u);
    EXPECT_EQ(found.at(L"a.jpg").nFileSizeHigh, 0u);
    EXPECT_EQ(found.at(L"a.jpg").dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(found.at(L"sub").dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(found.at(L".hidden").dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    // A trailing separator on the folder is tolerated.
    EXPECT_EQ(FindAll(dir.Wide(true) + L"/*").size(), found.size());
}

TEST(FileApiTest, FindPatterns) {
    TempDir dir;
    // "Magick-1" differs from the searched prefix in case and "old magick-1" holds it further on,
    // so neither may match "magick-*". The bare "magick-" shows that a star also matches nothing,
    // and "abc" is one character too long for "a?".
    for (const char* name : {"magick-12AB", "magick-", "Magick-1", "old magick-1", "[x]a", "ab", "abc"}) {
        dir.WriteFile(name, "");
    }
    const struct {
        const wchar_t* pattern;
        std::vector<std::wstring> want;
    } kCases[] = {
        {L"magick-*", {L"magick-", L"magick-12AB"}},  // case-sensitive prefix
        {L"a?", {L"ab"}},
        {L"a*c", {L"abc"}},
        {L"[x]*", {L"[x]a"}},  // brackets are plain characters
        {L"*b*", {L"ab", L"abc"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::wstring> names;
        // Wide(true) ends in a separator, so the pattern is appended directly. The map that
        // FindAll returns lives until the loop ends.
        for (const auto& [name, data] : FindAll(dir.Wide(true) + c.pattern)) names.push_back(name);
        EXPECT_EQ(names, c.want);
    }
}

TEST(FileApiTest, FindFailures) {
    TempDir dir;
    dir.WriteFile("file", "x");
    WIN32_FIND_DATAW data{};
    const struct {
        const char* pattern;
        DWORD error;
    } kCases[] = {
        {"zzz*", ERROR_FILE_NOT_FOUND},
        {"missing/*", ERROR_PATH_NOT_FOUND},
        {"file/*", ERROR_PATH_NOT_FOUND},
        {"nothing", ERROR_FILE_NOT_FOUND},
    };
    // A folder that exists but holds no match gives ERROR_FILE_NOT_FOUND. When the part before the
    // last separator is missing or is a file, the error is ERROR_PATH_NOT_FOUND.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FindFirstFileW(W(dir.path() / c.pattern).c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(FileApiTest, FindWithoutWildcardsReportsThatEntry) {
    TempDir dir;
    // 70000 does not fit in 16 bits: a size cut to them would read 4464.
    dir.WriteFile("big file.bin", std::string(70000, 'x'));
    const auto found = FindAll(W(dir.path() / "big file.bin"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, L"big file.bin");
    EXPECT_EQ(found.begin()->second.nFileSizeLow, 70000u);
}

TEST(FileApiTest, LongPathsAreNotCut) {
    TempDir dir;
    // The layer itself has no length limit; the callers keep theirs.
    std::wstring path = dir.Wide();
    while (path.size() < 300) path += L"/" + std::wstring(40, L'd');
    // Each round adds 41 characters until the path has at least 300, beyond the classic MAX_PATH
    // of 260, while a single component stays at 40. The folders are made with std::filesystem
    // because CreateDirectoryW makes one level at a time.
    ASSERT_TRUE(fs::create_directories(win32::PathToNative(path)));
    path += L"/file";
    const HANDLE file = CreateNew(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
}

TEST(FileApiTest, DiskFreeSpaceMatchesTheFileSystem) {
    TempDir dir;
    ULARGE_INTEGER available{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(dir.Wide().c_str(), &available, &total, &totalFree));
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
    // statvfs counts blocks in units of f_frsize, and the cast keeps the product in 64 bits. The
    // total can be compared exactly; free space may change between the two calls, so the lines
    // below check the order of the values only.
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_LE(available.QuadPart, totalFree.QuadPart);
    EXPECT_LE(totalFree.QuadPart, total.QuadPart);
    // The three results are optional, and a call that asks for none of them still succeeds.
    EXPECT_TRUE(GetDiskFreeSpaceExW(dir.Wide().c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExW(W(dir.path() / "missing").c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileApiTest, FileNameAndExtensionOfTheLastComponent) {
    const struct {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* ext;
    } kCases[] = {
        {L"/a/b.tar.gz", L"b.tar.gz", L".gz"},
        {L"/old.files/readme", L"readme", L""},  // a folder's dot is no extension
        {L"/a/b/", L"b/", L""},                  // a trailing separator stays with its component
        {L"report.pdf", L"report.pdf", L".pdf"},
        {L"/a/.bashrc", L".bashrc", L".bashrc"},
        {L"/a/name.", L"name.", L"."},
        {L"/", L"/", L""},
        {L"", L"", L""},
        {L"/中文/报告 最终.pdf", L"报告 最终.pdf", L".pdf"},
    };
    // Both functions look at text alone, so these paths need not exist. The extension starts at
    // the last dot of the last component: "b.tar.gz" gives ".gz", and ".bashrc" is extension from
    // its first character.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(PathFindFileNameW(c.path), c.name);
        EXPECT_STREQ(PathFindExtensionW(c.path), c.ext);
    }
    // Null in gives null out, unlike the empty string, which gives an empty string.
    EXPECT_EQ(PathFindFileNameW(nullptr), nullptr);
    EXPECT_EQ(PathFindExtensionW(nullptr), nullptr);
}
