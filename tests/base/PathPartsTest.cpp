/*
 * Pins down how paths are split into title, extension and folder, and how a file's size is found
 * by path. GetFileTitle and GetFileExt look for the dot in the whole text, while the Std functions
 * look only behind the last slash, so the two tables expect different answers for the same path.
 * The splitting tests use plain text and create no files; the size tests write real ones into a
 * TempDir. A size of 0 is ambiguous: empty, missing and folder paths all give it.
 */
#include "PathParts.h"

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;

// The extension is whatever follows the last dot anywhere, and the title runs from the last slash
// to that dot. In "/old.files/readme" the dot lies before the slash, so the title runs to the end
// instead.
TEST(PathPartsTest, TitleAndExtensionOfTheWholePath) {
    const struct {
        const wchar_t* path;
        const wchar_t* title;
        const wchar_t* ext;
    } kCases[] = {
        {L"/docs/report.final.pdf", L"report.final", L"pdf"},
        {L"report.pdf", L"", L"pdf"},                      // no separator, no title
        {L"/old.files/readme", L"readme", L"files/readme"},  // the folder's dot counts for the extension
        {L"/a/noext", L"noext", L""},
        {L"/a/.bashrc", L"", L"bashrc"},
        {L"/a/name.", L"name", L""},
        {L"/a/", L"", L""},
        {L"", L"", L""},
        {L"/中文 目录/报告 \"最终\" 100%.pdf", L"报告 \"最终\" 100%", L"pdf"},
        {L"/a/new\nline.$x", L"new\nline", L"$x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.path));
        EXPECT_EQ(GetFileTitle(c.path), c.title);
        EXPECT_EQ(GetFileExt(c.path), c.ext);
    }
}

TEST(PathPartsTest, LongPathsKeepTheirParts) {
    // Paths past MAX_PATH are not cut: the parts of the whole text are returned.
    const std::wstring folder = L"/" + std::wstring(300, L'd');
    // The folder has 301 characters and the full path 310, against a MAX_PATH of 260.
    EXPECT_EQ(GetFileTitle(SStringW(folder + L"/name.pdf")), L"name");
    EXPECT_EQ(GetFileExt(SStringW(folder + L"/name.pdf")), L"pdf");
    EXPECT_EQ(GetFileTitleStd(folder + L"/name.pdf"), L"name");
    EXPECT_EQ(GetDirOfPathStd(folder + L"/name.pdf"), folder + L"/");
}

TEST(PathPartsTest, StdPartsOfTheLastComponent) {
    const struct {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* title;
        const wchar_t* dir;
        const wchar_t* parent;
    } kCases[] = {
        {L"/a/b.tar.gz", L"gz", L"b.tar", L"/a/", L"/a"},
        {L"/old.files/readme", L"", L"readme", L"/old.files/", L"/old.files"},
        {L"/a/readme", L"", L"readme", L"/a/", L"/a"},
        {L"/a/x.pdf.pdf", L"pdf", L"x.pdf", L"/a/", L"/a"},
        {L"/a/a", L"", L"a", L"/a/", L"/a"},
        {L"/data/a.txt", L"txt", L"a", L"/data/", L"/data"},
        {L"b.pdf", L"pdf", L"b", L"", L"b.pdf"},
        {L"/b.pdf", L"pdf", L"b", L"/", L""},
        {L"/a/.hidden", L"hidden", L"", L"/a/", L"/a"},
        {L"/a/b/", L"", L"b/", L"/a/", L"/a/b"},
        {L"", L"", L"", L"", L""},
        {L"/中文/图 片.jpeg", L"jpeg", L"图 片", L"/中文/", L"/中文"},
    };
    // GetDirOfPathStd keeps the last slash and GetParentPath cuts before it. Without any slash
    // they part further: for "b.pdf" the first gives nothing, the second the whole text.
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.path));
        EXPECT_EQ(GetFileExtStd(c.path), c.ext);
        EXPECT_EQ(GetFileTitleStd(c.path), c.title);
        EXPECT_EQ(GetDirOfPathStd(c.path), c.dir);
        EXPECT_EQ(GetParentPath(c.path), c.parent);
    }
}

TEST(PathPartsTest, FileSizeByPath) {
    TempDir dir;
    // The %s would show a path used as a format string, and 4099 bytes a size rounded to 4096-byte
    // blocks.
    dir.WriteFile("中 文 %s.bin", std::string(4099, 'x'));
    dir.WriteFile("empty", "");
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/中 文 %s.bin")), 4099u);
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/empty")), 0u);
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/missing")), 0u);
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide())), 0u);  // a folder has no size
    EXPECT_EQ(GetFileSizeByPath(SStringW()), 0u);
}

// Each pair of files differs in size, so the number tells which one answered: 10 instead of 3
// would mean "?" had matched the X.
TEST(PathPartsTest, FileSizeOfANameWithWildcardCharacters) {
    TempDir dir;
    // Listed in any order by the file system; only the exact name may answer.
    dir.WriteFile("whatX.mp4", std::string(10, 'x'));
    dir.WriteFile("what?.mp4", "abc");
    dir.WriteFile("a*", "12345");
    dir.WriteFile("ab", "1");
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/what?.mp4")), 3u);
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/a*")), 5u);
    EXPECT_EQ(GetFileSizeByPath(SStringW(dir.Wide() + L"/*")), 0u);  // no entry is named "*"
}
