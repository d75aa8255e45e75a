/*
 * Exercises reading and writing of INI files through GetPrivateProfileStringW and
 * WritePrivateProfileStringW, mostly by comparing the raw bytes on disk after a write. A typical
 * test puts a file with known bytes in a fresh TempDir, changes one key through Put, then checks
 * the whole file with ReadFile and the value with Get. The rules under test are that a write
 * touches just the line it must, keeps the file's encoding and damaged bytes, and leaves the file
 * as it was when it fails.
 */
#include "Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "IniBytes.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;
using testing_support::Utf16LeFile;
using testing_support::Utf8BomFile;

namespace {

// No test file holds this text, so getting it back proves that the lookup fell through to the
// default, which an empty value must not do.
constexpr const wchar_t* kDefault = L"<default>";

std::wstring Wide(const std::filesystem::path& p) { return win32::PathFromNative(p.string()); }

std::wstring Get(const std::filesystem::path& file, const wchar_t* section, const wchar_t* key,
                 const wchar_t* def = kDefault) {
    // A value of 512 or more characters would be cut here, so long values need a buffer of their
    // own.
    wchar_t buf[512] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, def, buf, 512, Wide(file).c_str());
    // The returned count leaves out the terminator. Because wcslen stops at the first null, this
    // also shows that the text is terminated where the count says.
    EXPECT_EQ(n, std::wcslen(buf));
    return buf;
}

bool Put(const std::filesystem::path& file, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return WritePrivateProfileStringW(section, key, value, Wide(file).c_str()) == TRUE;
}

// directory_iterator gives no fixed order, so callers compare a single name or the number of
// entries.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(ProfileTest, Utf16FileIsWrittenByteForByteAndReadBack) {
    TempDir dir;
    const auto file = dir.WriteFile("config.ini", "\xFF\xFE");  // as the settings base creates it

    ASSERT_TRUE(Put(file, L"PUBLIC", L"a", L"1"));  // new section in an empty file
    EXPECT_EQ(TempDir::ReadFile(file), Utf16LeFile(L"[PUBLIC]\r\na=1\r\n"));
    ASSERT_TRUE(Put(file, L"PUBLIC", L"b", L"2"));  // new key
    // Section and key are matched without regard to case, and the spelling already in the file
    // stays: "public" and "A" change the line "a=1" to "a=3".
    ASSERT_TRUE(Put(file, L"public", L"A", L"3"));  // rewritten key, spelt as in the file
    ASSERT_TRUE(Put(file, L"PDF", L"outputdir", L"/home/u/输出 \U0001F600"));  // second section
    ASSERT_TRUE(Put(file, L"PUBLIC", L"c", L"4"));  // new key lands before the next section
    // The key c was written after [PDF] existed, yet it stands behind b=2, because a new key goes
    // to the end of its own section and not to the end of the file.
    EXPECT_EQ(TempDir::ReadFile(file),
              Utf16LeFile(L"[PUBLIC]\r\na=3\r\nb=2\r\nc=4\r\n[PDF]\r\noutputdir=/home/u/输出 \U0001F600\r\n"));

    EXPECT_EQ(Get(file, L"PUBLIC", L"a"), L"3");
    EXPECT_EQ(Get(file, L"PUBLIC", L"b"), L"2");
    EXPECT_EQ(Get(file, L"PUBLIC", L"c"), L"4");
    EXPECT_EQ(Get(file, L"PDF", L"outputdir"), L"/home/u/输出 \U0001F600");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"config.ini"});  // no temporary left
}

TEST(ProfileTest, WriteToMissingFileCreatesUtf8WithoutMark) {
    TempDir dir;
    const auto file = dir.path() / "new.ini";
    ASSERT_TRUE(Put(file, L"节", L"k", L"中"));
    EXPECT_EQ(TempDir::ReadFile(file), "[\xE8\x8A\x82]\r\nk=\xE4\xB8\xAD\r\n");
    EXPECT_EQ(Get(file, L"节", L"k"), L"中");
}

TEST(ProfileTest, NewKeyGoesAfterLastNonBlankLineOfItsSection) {
    // Each row writes k=v to section A. The written line ends in CRLF even in an LF file, and a
    // last line without a break gets one first: "[A]\nx=1" becomes "[A]\nx=1\r\nk=v\r\n". Lines
    // that are not rewritten keep their own breaks.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } kCases[] = {
        {"blank lines stay after the key", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n"},
        {"comment counts as content", "[A]\nx=1\n; note\n\n", "[A]\nx=1\n; note\nk=v\r\n\n"},
        {"header only", "[A]\n[B]\n", "[A]\nk=v\r\n[B]\n"},
        {"last line without break", "[A]\nx=1", "[A]\nx=1\r\nk=v\r\n"},
        {"new section after text without break", "[B]\ny=2", "[B]\ny=2\r\n[A]\r\nk=v\r\n"},
        {"new section after a break", "[B]\ny=2\n", "[B]\ny=2\n[A]\r\nk=v\r\n"},
        {"key rewritten as spelt, LF kept elsewhere", "[a]\n  K = old value \nz=1\n", "[a]\nK=v\r\nz=1\n"},
        {"first of two keys rewritten", "[A]\nk=1\nk=2\n", "[A]\nk=v\r\nk=2\n"},
        {"orphan line before any section", "k=0\n[A]\n", "k=0\n[A]\nk=v\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.WriteFile("f.ini", c.before);
        ASSERT_TRUE(Put(file, L"A", L"k", L"v"));
        EXPECT_EQ(TempDir::ReadFile(file), c.after);
    }
}

TEST(ProfileTest, HandWrittenFilesReadInEveryEncodingAndLineEnd) {
    // One text holds every irregular form at once: blanks around names and values, quotes,
    // comments, a line without "=", a repeated key and a repeated section. The last line has no
    // break, so the end of the file must also end a value.
    const std::wstring text =
        L"; leading comment\n"
        L"orphan=before any section\n"
        L"[ Public ]\n"
        L"  Key1  =  value one  \n"
        L"QUOTED=\"  spaced  \"\n"
        L"single='it''s'\n"
        L"mismatch=\"abc'\n"
        L"empty=\n"
        L"; commented=1\n"
        L"noequals line\n"
        L"dup=first\n"
        L"DUP=second\n"
        L"\t[中文节]  ; trailing comment\n"
        L"路径 = /home/用户/输出 100% $HOME\n"
        L"emoji=\U0001F600x\n"
        L"tabbed=\tv\t\n"
        L"[public]\n"
        L"later=hidden behind the first section\n"
        L"[Other]\n"
        L"Key1=other";
    // Replaces each LF by the wanted break, so the same lines and the same expected values serve
    // all five files.
    auto withBreaks = [&](const std::wstring& eol) {
        std::wstring out;
        for (wchar_t c : text) out += c == L'\n' ? eol : std::wstring(1, c);
        return out;
    };
    const struct {
        const char* name;
        std::string bytes;
    } kFiles[] = {
        {"UTF-8 LF", win32::EncodeUtf8(withBreaks(L"\n"))},
        {"UTF-8 CRLF", win32::EncodeUtf8(withBreaks(L"\r\n"))},
        {"UTF-8 with mark, CR", Utf8BomFile(withBreaks(L"\r"))},
        {"UTF-16LE CRLF", Utf16LeFile(withBreaks(L"\r\n"))},
        {"UTF-16LE LF", Utf16LeFile(withBreaks(L"\n"))},
    };
    // Blanks around a value go first, then one matching pair of outer quotes. So 'it''s' gives
    // it''s with the inner quotes untouched, while "abc' has no matching pair and keeps both
    // marks. For a repeated key or section the first one counts, which hides "later" in the second
    // [public].
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* want;
    } kLookups[] = {
        {L"public", L"key1", L"value one"},
        {L"PUBLIC", L"quoted", L"  spaced  "},
        {L"Public", L"single", L"it''s"},
        {L"Public", L"mismatch", L"\"abc'"},
        {L"Public", L"empty", L""},  // an empty value is not the default
        {L"Public", L"commented", kDefault},
        {L"Public", L"noequals line", kDefault},
        {L"Public", L"dup", L"first"},
        {L"Public", L"orphan", kDefault},
        {L"中文节", L"路径", L"/home/用户/输出 100% $HOME"},
        {L"中文节", L"EMOJI", L"\U0001F600x"},
        {L"中文节", L"tabbed", L"v"},
        {L"Public", L"later", kDefault},  // first matching section wins
        {L"other", L"KEY1", L"other"},
        {L"missing", L"key1", kDefault},
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const auto file = dir.WriteFile("hand.ini", f.bytes);
        for (const auto& l : kLookups) {
            SCOPED_TRACE(win32::EncodeUtf8(l.key));
            EXPECT_EQ(Get(file, l.section, l.key), l.want);
        }
    }
}

TEST(ProfileTest, NonAsciiNamesFoldCaseUnderUtf8Locale) {
    // setlocale returns storage that a later call may overwrite, so the old name is copied before
    // the locale changes.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    TempDir dir;
    const auto file = dir.WriteFile("f.ini", Utf16LeFile(L"[ÄÖ]\r\nΣίγμα=1\r\n"));
    EXPECT_EQ(Get(file, L"äö", L"σίγμα"), L"1");
    // Both names differ in case from those in the file. The write must find the existing line,
    // since otherwise it would add a second section; the bytes below keep the file's spelling.
    ASSERT_TRUE(Put(file, L"äÖ", L"ΣΊΓΜΑ", L"2"));
    EXPECT_EQ(TempDir::ReadFile(file), Utf16LeFile(L"[ÄÖ]\r\nΣίγμα=2\r\n"));
    // The locale is shared by the whole process, so it is put back for the tests that run after
    // this one.
    std::setlocale(LC_CTYPE, old.c_str());
}

TEST(ProfileTest, ResultIsCutToBufferAndDefaultLosesTrailingBlanks) {
    TempDir dir;
    const auto file = dir.WriteFile("f.ini", "[S]\r\nk=abcdefgh\r\n");
    const std::wstring path = Wide(file);
    wchar_t buf[8];

    // The filler makes a missing terminator show up, which a zeroed buffer would hide.
    std::wmemset(buf, L'#', 8);
    // Size 5 leaves room for four characters and the terminator, so abcdefgh is cut to abcd and
    // the result is 4.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 5, path.c_str()), 4u);
    EXPECT_STREQ(buf, L"abcd");
    // With size 1 there is room for the terminator alone.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 1, path.c_str()), 0u);
    EXPECT_STREQ(buf, L"");
    std::wmemset(buf, L'#', 8);
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 0, path.c_str()), 0u);
    EXPECT_EQ(buf[0], L'#');  // size 0 writes nothing

    // The trailing blank, tab and blank are taken off the default, so six characters come back as
    // three.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"none", L"def \t ", buf, 8, path.c_str()), 3u);
    EXPECT_STREQ(buf, L"def");
    // A null default acts as an empty one and is not an error, unlike a null section or key.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"none", nullptr, buf, 8, path.c_str()), 0u);
    EXPECT_STREQ(buf, L"");
    // A missing file still gives the default, and the last error is what tells it apart from a
    // missing key.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 8, (path + L".missing").c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ProfileTest, NullArgumentsAreRejected) {
    TempDir dir;
    const auto file = dir.WriteFile("f.ini", "[S]\r\nk=v\r\n");
    const std::wstring path = Wide(file);
    wchar_t buf[8] = L"x";
    // The Win32 call of this name lists the section or key names when given null; here that is
    // refused with an error.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, L"k", L"d", buf, 8, path.c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrivateProfileStringW(L"S", nullptr, L"d", buf, 8, path.c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Each row has exactly one null, so a check that is lost for one argument fails its own row.
    // In Win32 a null key or value means deletion; the unchanged file below proves that nothing is
    // deleted here.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } kWrites[] = {{nullptr, L"k", L"v2"}, {L"S", nullptr, L"v2"}, {L"S", L"k", nullptr}};
    for (const auto& w : kWrites) {
        EXPECT_EQ(WritePrivateProfileStringW(w.section, w.key, w.value, path.c_str()), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\nk=v\r\n");
}

TEST(ProfileTest, ValuesRoundTripExactly) {
    // These are values that reading could change: outer quotes and blanks would be stripped, and
    // "=", ";" or "[" could be taken for syntax. Put must store them so that Get returns the same
    // characters.
    const wchar_t* kValues[] = {
        L"/home/u/中文 输出", L"100%d %s", L"$HOME/${x}", L"a\"b'c", L"\"quoted\"", L"'single'",
        L" leading", L"trailing ", L"\ttab", L"=eq=", L";not a comment", L"[not a section]", L"",
        L"\U0001F600\U00020000",
    };
    for (const wchar_t* value : kValues) {
        SCOPED_TRACE(win32::EncodeUtf8(value));
        TempDir dir;
        const auto file = dir.WriteFile("f.ini", "\xFF\xFE");
        ASSERT_TRUE(Put(file, L"S", L"k", value));
        EXPECT_EQ(Get(file, L"S", L"k"), value);
    }
    // Only values that reading would alter are quoted.
    TempDir dir;
    const auto file = dir.WriteFile("f.ini", "");
    ASSERT_TRUE(Put(file, L"S", L"a", L"/out dir "));
    ASSERT_TRUE(Put(file, L"S", L"b", L"a\"b"));
    // The value with the blank at its end is wrapped in quotes, since reading would trim it. The
    // lone inner quote in a"b is not an outer pair, so that value is stored as it is.
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\na=\"/out dir \"\r\nb=a\"b\r\n");
}

TEST(ProfileTest, LineBreaksInNamesOrValuesAreRefused) {
    TempDir dir;
    const auto file = dir.WriteFile("f.ini", "[S]\r\nk=v\r\n");
    // Written as given, this value would become three lines and add a section header and a key of
    // its own. CR and LF are refused alike, in the section, the key and the value.
    EXPECT_FALSE(Put(file, L"S", L"k", L"x\n[S]\nk=evil"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Put(file, L"S", L"k\r", L"x"));
    EXPECT_FALSE(Put(file, L"S\n", L"k", L"x"));
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\nk=v\r\n");
}

TEST(ProfileTest, MalformedUtf8LinesSurviveWrites) {
    TempDir dir;
    // The bad bytes stand before, after and below the line that is rewritten, so a writer that
    // decoded and encoded the whole file would change them.
    const std::string before = "[A]\r\nbad=\xFF\xFE\xC3\n x=1\r\njunk\xE4\xB8\r\n[B]\ny=\xC0\xAF";
    const auto file = dir.WriteFile("f.ini", before);
    // Each malformed byte reads as its own U+FFFD, three bytes giving three characters.
    EXPECT_EQ(Get(file, L"A", L"bad"), L"\uFFFD\uFFFD\uFFFD");
    ASSERT_TRUE(Put(file, L"A", L"x", L"2"));
    // The rewritten line loses its leading blank and gains CRLF. The other lines come through byte
    // for byte, bad sequences included.
    EXPECT_EQ(TempDir::ReadFile(file), "[A]\r\nbad=\xFF\xFE\xC3\nx=2\r\njunk\xE4\xB8\r\n[B]\ny=\xC0\xAF");
    ASSERT_TRUE(Put(file, L"B", L"z", L"3"));
    EXPECT_EQ(TempDir::ReadFile(file), "[A]\r\nbad=\xFF\xFE\xC3\nx=2\r\njunk\xE4\xB8\r\n[B]\ny=\xC0\xAF\r\nz=3\r\n");
}

TEST(ProfileTest, MalformedUtf16LinesSurviveWrites) {
    TempDir dir;
    // A lone surrogate on one line and an odd byte at the very end.
    const std::string loneSurrogate("\x00\xD8", 2);
    const std::string head = Utf16LeFile(L"[A]\r\nx=1\r\nraw=") + loneSurrogate + win32::EncodeUtf16Le(L"\r\n[B]\r\ny=2");
    // The 0x41 is half of a UTF-16 code unit, so the file has an odd length after its mark.
    const auto file = dir.WriteFile("f.ini", head + "\x41");
    // The half unit at the end reads as U+FFFD behind the 2.
    EXPECT_EQ(Get(file, L"B", L"y"), L"2\uFFFD");
    EXPECT_EQ(Get(file, L"A", L"raw"), L"\uFFFD");

    ASSERT_TRUE(Put(file, L"A", L"x", L"5"));
    // The edit lies in section A, so the odd byte can stay the last one and needs no partner yet.
    const std::string rewritten = Utf16LeFile(L"[A]\r\nx=5\r\nraw=") + loneSurrogate +
                                  win32::EncodeUtf16Le(L"\r\n[B]\r\ny=2") + "\x41";
    EXPECT_EQ(TempDir::ReadFile(file), rewritten);

    // Text after the odd byte needs whole code units: the byte is completed, not dropped.
    ASSERT_TRUE(Put(file, L"C", L"k", L"v"));
    // The added zero completes 0x41 to the unit 41 00, the letter A, and the new text starts on a
    // unit boundary. The length 1 is needed because a plain "\x00" would make an empty string.
    EXPECT_EQ(TempDir::ReadFile(file), rewritten + std::string("\x00", 1) + win32::EncodeUtf16Le(L"\r\n[C]\r\nk=v\r\n"));
    EXPECT_EQ(Get(file, L"C", L"k"), L"v");
    // Completing the byte changes what y reads as, from 2 and U+FFFD to 2A.
    EXPECT_EQ(Get(file, L"B", L"y"), L"2A");
}

TEST(ProfileTest, FailedWriteLeavesEverythingUntouched) {
    TempDir dir;
    const auto blocker = dir.WriteFile("blocker", "plain file");
    const std::filesystem::path folderTarget = dir.path() / "folder.ini";
    std::filesystem::create_directory(folderTarget);

    const struct {
        const char* name;
        std::filesystem::path file;
    } kCases[] = {
        {"a file where the folder should be", blocker / "config.ini"},
        {"missing folder", dir.path() / "absent" / "config.ini"},
        {"a folder where the file should be", folderTarget},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cleared first, so that a code left by an earlier call cannot satisfy the check after the
        // write.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(Put(c.file, L"S", L"k", L"v"));
        EXPECT_NE(GetLastError(), ERROR_SUCCESS);
        EXPECT_EQ(Get(c.file, L"S", L"k"), kDefault);  // unreadable: the default
    }
    EXPECT_EQ(TempDir::ReadFile(blocker), "plain file");
    EXPECT_TRUE(std::filesystem::is_empty(folderTarget));
    // The two entries are blocker and folder.ini, so neither the folder "absent" nor a temporary
    // file was left behind.
    EXPECT_EQ(Entries(dir.path()).size(), 2u);  // nothing created beside them
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", L""));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(ProfileTest, SymlinkStaysALinkAndModeIsKept) {
    TempDir dir;
    const auto real = dir.WriteFile("real.ini", Utf16LeFile(L"[S]\r\nk=1\r\n"));
    ::chmod(real.c_str(), 0600);
    const auto link = dir.path() / "link.ini";
    // The link target is relative and so is resolved from the folder that holds the link.
    std::filesystem::create_symlink("real.ini", link);

    ASSERT_TRUE(Put(link, L"S", L"k", L"2"));
    // A write that put a new file at the given path would replace the link and leave real.ini with
    // its old value.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::ReadFile(real), Utf16LeFile(L"[S]\r\nk=2\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits, so any widening of 0600
    // shows.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A settings file far larger than any the program writes is damage: reading it whole on every
// call stalled start-up for seconds. Reads give the defaults; the next write starts the file
// afresh in its own encoding.
TEST(ProfileTest, OversizedFileIsTreatedAsDamaged) {
    // The limit is 1 MiB, 1048576 bytes. The rows put a head before that much padding, so each
    // file is over it by the length of its head.
    constexpr size_t kBound = 1024 * 1024;
    // The padding reads as one long comment line, so k would still be found if the file were
    // parsed; getting the default proves that the size decided.
    const std::string padding(kBound, ';');
    const struct {
        const char* name;
        std::string head;  // a valid key at the start of the file
        std::string fresh;  // the file after one write
    } kCases[] = {
        {"utf16", Utf16LeFile(L"[S]\r\nk=old\r\n"), Utf16LeFile(L"[S]\r\nn=1\r\n")},
        {"utf8-bom", Utf8BomFile(L"[S]\r\nk=old\r\n"), Utf8BomFile(L"[S]\r\nn=1\r\n")},
        {"ansi", "[S]\r\nk=old\r\n", "[S]\r\nn=1\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.WriteFile("config.ini", c.head + padding);
        EXPECT_EQ(Get(file, L"S", L"k"), kDefault);
        ASSERT_TRUE(Put(file, L"S", L"n", L"1"));
        EXPECT_EQ(TempDir::ReadFile(file), c.fresh);
        EXPECT_EQ(Get(file, L"S", L"n"), L"1");
    }

    // Up to the bound the file is an ordinary one.
    TempDir dir;
    const std::string head = "[S]\r\nk=old\r\n";
    // The head has 12 bytes and the padding 1048564, which makes exactly 1048576: a file of just
    // the limit is still read.
    const auto file = dir.WriteFile("config.ini", head + std::string(kBound - head.size(), ';'));
    EXPECT_EQ(Get(file, L"S", L"k"), L"old");
}
