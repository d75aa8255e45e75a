/*
 * Runs the settings class against real files in temporary folders, checking both the values it
 * returns and the exact bytes it leaves on disk. A test binds a file with SetFile, picks a group
 * by assigning the public section member, then reads or writes keys in that group. Reads fall back
 * on the caller's default, while writes report success as a bool. BoundIni does the binding for
 * tests that only care about values.
 */
#include "CFileIni.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "IniBytes.h"
#include "Profile.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;
using testing_support::Utf16LeFile;

namespace {

// SetFile and GetFilePath work with wide strings, so native paths are converted before use and
// before comparison.
std::wstring Wide(const std::filesystem::path& p) { return win32::PathFromNative(p.string()); }

// A settings file holding `body` in section "S", bound and ready to read.
struct BoundIni {
    // The body is placed right after the [S] header, so it may also open further sections of its
    // own, as the section switching test does.
    explicit BoundIni(const std::wstring& body) {
        file = dir.WriteFile("s.ini", Utf16LeFile(L"[S]\r\n" + body));
        EXPECT_EQ(ini.SetFile(Wide(file)), 1);
        ini.section = L"S";
    }
    // Declared first and so destroyed last: the folder outlives the ini object bound to a file in
    // it.
    TempDir dir;
    std::filesystem::path file;
    CFileIni ini;
};

}  // namespace

TEST(CFileIniTest, SetFileCreatesMissingFileAsUtf16MarkOnly) {
    TempDir dir;
    CFileIni ini;
    const auto file = dir.path() / "config.ini";
    // SetFile gives 0 when it creates the file, 1 when the path already exists, and an errno value
    // when creation fails.
    EXPECT_EQ(ini.SetFile(Wide(file)), 0);
    EXPECT_EQ(ini.GetFilePath(), Wide(file));
    // FF FE is the UTF-16 little-endian byte order mark; the new file holds nothing else.
    EXPECT_EQ(TempDir::ReadFile(file), "\xFF\xFE");

    ini.section = L"PDF";
    EXPECT_TRUE(ini.SetInt(L"level", -42));
    EXPECT_TRUE(ini.SetBool(L"flag", true));
    ini.section = L"中文";
    EXPECT_TRUE(ini.SetBool(L"flag", false));
    // Keys are appended to their section in the order written, a new section goes at the end, and
    // booleans are stored as 1 or 0.
    EXPECT_EQ(TempDir::ReadFile(file), Utf16LeFile(L"[PDF]\r\nlevel=-42\r\nflag=1\r\n[中文]\r\nflag=0\r\n"));
}

TEST(CFileIniTest, SetFileLeavesExistingEntriesAlone) {
    TempDir dir;
    const auto utf8 = dir.WriteFile("utf8.ini", "[S]\nk=v\n");
    const auto folder = dir.path() / "folder.ini";
    std::filesystem::create_directory(folder);
    CFileIni ini;
    EXPECT_EQ(ini.SetFile(Wide(utf8)), 1);
    EXPECT_EQ(TempDir::ReadFile(utf8), "[S]\nk=v\n");  // encoding untouched too
    // A folder counts as an existing entry too, so the result is 1 and nothing is created.
    EXPECT_EQ(ini.SetFile(Wide(folder)), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(CFileIniTest, FailedCreationKeepsPathReadsDefaultsAndWritesFail) {
    TempDir dir;
    const auto blocker = dir.WriteFile("data", "a file, not a folder");
    // The expected value is the errno itself: ENOTDIR when a parent is a plain file, ENOENT when
    // the parent folder or the path is missing.
    const struct {
        const char* name;
        std::wstring path;
        int error;
    } kCases[] = {
        {"a file where the folder should be", Wide(blocker / "config.ini"), ENOTDIR},
        {"missing folder", Wide(dir.path() / "absent" / "config.ini"), ENOENT},
        {"empty path", L"", ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CFileIni ini;
        EXPECT_EQ(ini.SetFile(c.path), c.error);
        // The path is stored even though creation failed, so later reads and writes still aim at
        // it.
        EXPECT_EQ(ini.GetFilePath(), c.path);
        ini.section = L"S";
        EXPECT_EQ(ini.GetString(L"k", L"def"), L"def");
        EXPECT_EQ(ini.GetInt(L"k", 7), 7);
        EXPECT_FALSE(ini.SetInt(L"k", 1));
        EXPECT_FALSE(ini.SetBool(L"k", true));
    }
    EXPECT_EQ(TempDir::ReadFile(blocker), "a file, not a folder");
    // Neither SetFile nor the failed writes may create the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

// Parsing skips leading blanks, takes an optional sign and stops at the first character that is
// not a digit, so "1.9" gives 1 and "0x10" gives 0. Values out of range are clamped to INT_MAX or
// INT_MIN.
TEST(CFileIniTest, GetIntFollowsWtoiRules) {
    const struct {
        const wchar_t* stored;  // null: key missing
        int want;
    } kCases[] = {
        {L"12abc", 12},
        {L"abc", 0},  // no digits: 0, not the default
        {L"", 99},    // empty: the default
        {nullptr, 99},
        {L"-3", -3},
        {L"+5", 5},
        {L"\"  42\"", 42},  // blanks kept by quotes are skipped
        {L"\"\t-8x\"", -8},
        {L"- 1", 0},
        {L"1.9", 1},
        {L"0x10", 0},
        {L"2147483647", INT_MAX},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
        {L"００7", 0},  // full-width digits are not digits
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored ? win32::EncodeUtf8(c.stored) : "missing");
        // A null entry leaves the section empty, which keeps a missing key apart from one stored
        // with an empty value.
        BoundIni b(c.stored ? std::wstring(L"n=") + c.stored + L"\r\n" : L"");
        EXPECT_EQ(b.ini.GetInt(L"n", 99), c.want);
    }
}

// The text is read as a number first, so "yes" and "abc" become 0 and give false even when the
// default is true. The default counts only for a missing or empty value.
TEST(CFileIniTest, GetBoolIsTrueAboveZero) {
    const struct {
        const wchar_t* stored;  // null: key missing
        bool def;
        bool want;
    } kCases[] = {
        {L"0", true, false},  {L"1", false, true}, {L"2", false, true},   {L"-1", true, false},
        {L"abc", true, false}, {L"yes", true, false}, {L"", true, true},   {L"", false, false},
        {nullptr, true, true}, {nullptr, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored ? win32::EncodeUtf8(c.stored) : "missing");
        BoundIni b(c.stored ? std::wstring(L"b=") + c.stored + L"\r\n" : L"");
        EXPECT_EQ(b.ini.GetBool(L"b", c.def), c.want);
    }
}

TEST(CFileIniTest, GetStringCutsLongValuesTo259Characters) {
    // 300 characters in two kinds: the cut at 259 keeps all 150 wide ones and 109 of the x's.
    // Counting bytes instead would cut elsewhere.
    const std::wstring longValue = std::wstring(150, L'中') + std::wstring(150, L'x');
    BoundIni b(L"long=" + longValue + L"\r\nshort=/home/用户/out dir\r\n");
    EXPECT_EQ(b.ini.GetString(L"long", L"d"), longValue.substr(0, 259));
    // The key was stored as "short", so this also shows that key names match without regard to
    // case.
    EXPECT_EQ(b.ini.GetString(L"SHORT", L"d"), L"/home/用户/out dir");
    EXPECT_EQ(b.ini.GetString(L"none", L"d"), L"d");
}

TEST(CFileIniTest, TextWrittenByProfileCallReadsBack) {
    BoundIni b(L"");
    // The trailing blank, the character beyond the 16-bit range and the % and $ signs must all
    // come back unchanged.
    const std::wstring folder = L"/home/用户/输出 \U0001F600 100% $x ";
    ASSERT_TRUE(WritePrivateProfileStringW(b.ini.section.c_str(), L"outputdir", folder.c_str(),
                                           b.ini.GetFilePath().c_str()));
    EXPECT_EQ(b.ini.GetString(L"outputdir", L""), folder);
}

TEST(CFileIniTest, SectionSwitchesBetweenGroups) {
    BoundIni b(L"v=1\r\n[T]\r\nv=2\r\n");
    EXPECT_EQ(b.ini.GetInt(L"v", 0), 1);
    b.ini.section = L"T";
    EXPECT_EQ(b.ini.GetInt(L"v", 0), 2);
    EXPECT_TRUE(b.ini.SetInt(L"v", 3));
    b.ini.section = L"S";
    EXPECT_EQ(b.ini.GetInt(L"v", 0), 1);
    // Only the line in [T] changed; the key of the same name in [S] kept its value and place.
    EXPECT_EQ(TempDir::ReadFile(b.file), Utf16LeFile(L"[S]\r\nv=1\r\n[T]\r\nv=3\r\n"));
}
