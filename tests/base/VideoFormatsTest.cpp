/*
 * Checks the tables of video and image formats and what is built from them: extension lists,
 * tries, path tests and file dialog filters. A row holds patterns split by semicolons and flags
 * for input and output. The lists keep table order, the tries hold the same extensions once each,
 * and the path tests look at a file's last extension. BuildFormatFilter fills filters that point
 * into the caller's strings and the rows, so both have to outlive the filters.
 */
#include "VideoFormats.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Gives at least one piece: empty text yields one empty string, and a trailing separator yields an
// empty last piece. The row checks rely on this to catch a stray semicolon.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> out;
    size_t start = 0;
    for (size_t pos; (pos = text.find(sep, start)) != std::wstring::npos; start = pos + 1) {
        out.push_back(text.substr(start, pos - start));
    }
    out.push_back(text.substr(start));
    return out;
}

// Switches the C library's locale for one test and restores it.
class ScopedLocale {
public:
    // The old name is copied into a string before the second call, because setlocale returns a
    // pointer to storage that a later call may overwrite.
    explicit ScopedLocale(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) { m_ok = std::setlocale(LC_ALL, name) != nullptr; }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    // False when the system lacks the locale. setlocale then returned null and left the current
    // one in force.
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

struct PathCase {
    const wchar_t* path;
    bool want;
};

// Taking the array by reference lets the compiler deduce its length, so a case can be added
// without a count to keep in step.
template <size_t N>
void ExpectAnswers(bool (*test)(const std::wstring&), const PathCase (&cases)[N]) {
    for (const auto& c : cases) EXPECT_EQ(test(c.path), c.want) << c.path;
}

}  // namespace

TEST(VideoFormatsTest, TablesHaveWellFormedRows) {
    const auto video = GetVideoFormatTable();
    const auto image = GetImageFormatTable();
    EXPECT_EQ(video.size(), 23u);
    EXPECT_EQ(image.size(), 5u);
    for (const auto* table : {&video, &image}) {
        for (const auto& row : *table) {
            SCOPED_TRACE(row.description);
            // A null pattern would be undefined behaviour in the string built for Split below, so
            // the test stops here.
            ASSERT_NE(row.patterns, nullptr);
            ASSERT_NE(row.mimeType, nullptr);
            EXPECT_NE(std::wstring(row.mimeType).find(L'/'), std::wstring::npos);
            // All rows of both tables can be a source, so a filter built from a whole table has
            // one entry per row plus the combined one.
            EXPECT_TRUE(row.input);
            // A piece must be "*." and at least one more character. Blanks are refused because the
            // semicolon alone separates patterns.
            for (const auto& piece : Split(row.patterns, L';')) {
                EXPECT_EQ(piece.rfind(L"*.", 0), 0u) << piece;
                EXPECT_GT(piece.size(), 2u);
                EXPECT_EQ(piece.find(L' '), std::wstring::npos);
            }
        }
    }
}

TEST(VideoFormatsTest, RowsCarryTheirMimeTypes) {
    const auto video = GetVideoFormatTable();
    // Rows are picked by index, so a row inserted before them also fails this test. Rows 0 and 22
    // share a MIME type, so the type does not identify a row.
    const struct {
        size_t row;
        const wchar_t* patterns;
        const wchar_t* mime;
        bool output;
    } kCases[] = {
        {0, L"*.mp4", L"video/mp4", true},
        {3, L"*.wmv", L"video/x-ms-wmv", false},
        {6, L"*.swf", L"application/x-shockwave-flash", false},
        {16, L"*.m2ts;*.m2t;*.mts;*.ts", L"video/wtv", true},
        {20, L"*.rm", L"application/vnd.rn-realmedia", false},
        {22, L"*.m4v;*.m4b", L"video/mp4", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        EXPECT_STREQ(video[c.row].patterns, c.patterns);
        EXPECT_STREQ(video[c.row].mimeType, c.mime);
        EXPECT_EQ(video[c.row].output, c.output);
    }
    EXPECT_STREQ(GetImageFormatTable()[0].mimeType, L"image/jpeg");
    EXPECT_STREQ(GetImageFormatTable()[4].patterns, L"*.tif;*.tiff");
}

TEST(VideoFormatsTest, VideoExtensionsInTableOrder) {
    // The list keeps duplicates: m4v stands in two rows and appears twice, which makes 30 input
    // and 16 output entries.
    const std::vector<std::wstring> wantInput = {
        L"mp4", L"avi", L"mkv", L"wmv", L"flv", L"f4v",  L"swf", L"ogv", L"mov", L"m4v", L"asf",  L"vob", L"mxf", L"webm", L"mpg",
        L"mpeg", L"ps", L"wtv", L"m2ts", L"m2t", L"mts", L"ts", L"3gp", L"3gpp", L"dv", L"rmvb", L"rm", L"m2v", L"m4v", L"m4b"};
    const std::vector<std::wstring> wantOutput = {L"mp4", L"avi", L"mkv",  L"flv", L"f4v", L"mov", L"m4v", L"wtv",
                                                  L"m2ts", L"m2t", L"mts", L"ts", L"3gp", L"3gpp", L"m4v", L"m4b"};
    EXPECT_EQ(GetVideoExtensions(true), wantInput);
    EXPECT_EQ(GetVideoExtensions(false), wantOutput);
}

TEST(VideoFormatsTest, TriesHoldEachExtensionOnce) {
    // One less than the 30 and 16 list entries, because the second m4v adds no new word.
    EXPECT_EQ(GetVideoExtensionTrie(true).WordCount(), 29);
    EXPECT_EQ(GetVideoExtensionTrie(false).WordCount(), 15);
    EXPECT_EQ(GetVideoExtensionTrie(true).FoldMask(), ExtensionTrie::kFoldCase);
    // The same address twice shows that the trie is kept and returned by reference, not built
    // again for each call.
    EXPECT_EQ(&GetVideoExtensionTrie(true), &GetVideoExtensionTrie(true));
}

TEST(VideoFormatsTest, InputExtension) {
    // An extension has to match as a whole, so both the prefix "mp" and the longer "mp44" fail.
    // Case is ignored, and of several dots the last one in the file name counts.
    const PathCase kCases[] = {
        {L"/v/clip.MP4", true},   {L"/v/clip.Mts", true},    {L"/v/clip.m4b", true},  {L"/v/clip.mpeg", true},
        {L"/v/clip.RMVB", true},  {L"/v/a.b.webm", true},    {L"clip.ps", true},
        {L"/v/clip.mp", false},   {L"/v/clip.mp44", false},  {L"/v/clip.m2", false},  {L"/v/clip", false},
        {L"/v/clip.", false},     {L"/v.mp4/clip", false},   // the folder's dot is not the file's
        {L"/v/clip.mp4.txt", false}, {L"", false},          {L"/v/clip.pdf", false},
    };
    ExpectAnswers(IsVideoInputExtension, kCases);
    // Ties the path test to the table: an extension listed as input but missing from the trie
    // would fail here.
    for (const auto& ext : GetVideoExtensions(true)) EXPECT_TRUE(IsVideoInputExtension(L"/v/x." + ext)) << ext;
}

TEST(VideoFormatsTest, OutputExtension) {
    // webm, wmv and rm can be read but not written, so they must fail here although the input test
    // accepts them. "3g" is only the beginning of "3gp".
    const PathCase kCases[] = {
        {L"/v/clip.ts", true},     {L"/v/clip.3gpp", true}, {L"/v/clip.3GP", true},  {L"/v/clip.M4V", true},
        {L"/v/clip.webm", false},  {L"/v/clip.wmv", false}, {L"/v/clip.rm", false},  {L"/v/clip.3g", false},
        {L"/v/clip", false},
    };
    ExpectAnswers(IsVideoOutputExtension, kCases);
}

TEST(VideoFormatsTest, PdfExtension) {
    const PathCase kCases[] = {
        {L"/a/b.PDF", true},      {L"/a/b.pdf", true},   {L"/a/b.Pdf", true},     {L"b.pdf", true},
        {L"/a/b.pdf.bak", false}, {L"/a/pdf", false},    {L"/a.pdf/b", false},    {L"/a/b.pd", false},
        {L"/a/b.pdfx", false},    {L"/a/b.", false},     {L"", false},
    };
    // The answers must not change with the C library's locale, so the same cases run under two of
    // them.
    for (const char* locale : {"C", "C.UTF-8"}) {
        ScopedLocale scoped(locale);
        // A system without this locale skips it, since the cases would otherwise run under the old
        // locale and prove nothing new.
        if (!scoped.ok()) continue;
        SCOPED_TRACE(locale);
        ExpectAnswers(IsPdfExtension, kCases);
    }
}

TEST(VideoFormatsTest, VideoFilterStartsWithAllSupportedFormats) {
    const auto video = GetVideoFormatTable();
    std::vector<COMDLG_FILTERSPEC> filters;
    std::wstring allPatterns;
    std::wstring allLabel;
    auto& result = BuildFormatFilter(filters, video.data(), static_cast<int>(video.size()), allPatterns, allLabel);
    EXPECT_EQ(&result, &filters);
    // 23 rows and the combined entry in front of them.
    ASSERT_EQ(filters.size(), 24u);

    std::vector<std::wstring> patterns;
    for (const auto& ext : GetVideoExtensions(true)) patterns.push_back(L"*." + ext);
    // The combined patterns are the input list joined in order, with the second m4v kept.
    EXPECT_EQ(Split(allPatterns, L';'), patterns);
    EXPECT_EQ(allPatterns.rfind(L"*.mp4;*.avi;", 0), 0u);
    EXPECT_EQ(allLabel, L"All Supported Formats File (" + allPatterns + L")");
    // This compares addresses, not text. The first entry borrows from allLabel and allPatterns, so
    // changing or destroying either string leaves the filter pointing at stale memory.
    EXPECT_EQ(filters[0].pszName, allLabel.c_str());
    EXPECT_EQ(filters[0].pszSpec, allPatterns.c_str());
    for (size_t i = 0; i < video.size(); ++i) {
        // The rows' own pointers are passed on without a copy.
        EXPECT_EQ(filters[i + 1].pszName, video[i].description);
        EXPECT_EQ(filters[i + 1].pszSpec, video[i].patterns);
    }
}

TEST(VideoFormatsTest, ImageFilter) {
    const auto image = GetImageFormatTable();
    std::vector<COMDLG_FILTERSPEC> filters;
    std::wstring allPatterns;
    std::wstring allLabel;
    BuildFormatFilter(filters, image.data(), static_cast<int>(image.size()), allPatterns, allLabel);
    ASSERT_EQ(filters.size(), 6u);
    EXPECT_STREQ(filters[0].pszName, L"All Supported Formats File (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff)");
    EXPECT_STREQ(filters[0].pszSpec, L"*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff");
    EXPECT_STREQ(filters[1].pszName, L"JPEG Files(*.jpg,*.jpeg)");
    EXPECT_STREQ(filters[5].pszSpec, L"*.tif;*.tiff");
}

TEST(VideoFormatsTest, FilterSkipsRowsThatAreNoSourceAndStartsClean) {
    // Row B can only be written, so it must be missing from both the filter list and the combined
    // patterns.
    const VideoFormatRow rows[] = {
        {L"*.a", L"x/a", L"A", true, false},
        {L"*.b", L"x/b", L"B", false, true},
        {L"*.c;*.cc", L"x/c", L"C", true, true},
    };
    // Both outputs start with old content, which the call has to clear instead of adding to it.
    std::vector<COMDLG_FILTERSPEC> filters = {{L"stale", L"*.old"}};
    std::wstring allPatterns = L"*.old";
    std::wstring allLabel;
    BuildFormatFilter(filters, rows, 3, allPatterns, allLabel);
    // The combined entry plus rows A and C.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(allPatterns, L"*.a;*.c;*.cc");
    EXPECT_STREQ(filters[1].pszName, L"A");
    EXPECT_STREQ(filters[2].pszName, L"C");

    // The second call reuses the filled outputs with a count of zero. The three old entries must
    // go, and the combined entry remains with an empty pattern list.
    BuildFormatFilter(filters, rows, 0, allPatterns, allLabel);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(allLabel, L"All Supported Formats File ()");
}
