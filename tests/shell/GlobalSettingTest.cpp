/*
 * Checks how GlobalSetting reads, corrects and writes back config.ini, byte for byte where the
 * layout matters. Most tests prepare the file through Bind, which also replaces the singleton,
 * then call Load, look at the fields and call Save. The order matters because construction, Load
 * and Save each have their own effect on the fields or the file. The last two tests skip Bind,
 * since it would create the very data folder whose absence they need.
 */
#include "GlobalSetting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "IniBytes.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::ScopedDataHome;
using testing_support::TempDir;
using testing_support::Utf16LeFile;

namespace {

// Every test binds the singleton inside its own temporary data home, never the user's.
class GlobalSettingTest : public ::testing::Test {
protected:
    std::filesystem::path DataFolder() const { return m_home.dir().path() / "data" / "ZoVIRAzovezidEr"; }
    std::filesystem::path ConfigFile() const { return DataFolder() / "config.ini"; }

    // Makes the data folder, writes config.ini when `bytes` is given and rebinds the instance.
    GlobalSetting& Bind(const std::optional<std::string>& bytes) {
        std::filesystem::create_directories(DataFolder());
        // Written before the reset, so the new instance finds these bytes. With nullopt nothing is
        // written, and a config.ini already there stays as it is.
        if (bytes) WriteData("ZoVIRAzovezidEr/config.ini", *bytes);
        GlobalSetting::ResetForTesting();
        return GlobalSetting::Instance();
    }

    std::string ConfigBytes() const { return TempDir::ReadFile(ConfigFile()); }
    // `relative` starts at the data home, not at the data folder, so a test can also put a plain
    // file where the folder belongs.
    void WriteData(const std::string& relative, const std::string& bytes) const {
        m_home.dir().WriteFile("data/" + relative, bytes);
    }

private:
    ScopedDataHome m_home;
};

}  // namespace

TEST_F(GlobalSettingTest, ConfigPathLiesInDataFolder) {
    const std::wstring want = win32::PathFromNative(DataFolder().string()) + L"/config.ini";
    EXPECT_EQ(GetConfigIniStdPath(), want);
    EXPECT_EQ(Bind(std::nullopt).GetFilePath(), want);
    EXPECT_EQ(&GlobalSetting::Instance(), &GlobalSetting::Instance());
}

TEST_F(GlobalSettingTest, ConstructionCreatesEmptyFileAndReadsNothing) {
    GlobalSetting& s = Bind(std::nullopt);
    // The two bytes are the UTF-16LE byte order mark: the file exists but has no section yet.
    EXPECT_EQ(ConfigBytes(), "\xFF\xFE");
    EXPECT_EQ(s.doubleClickFile, 1);
    EXPECT_TRUE(s.doneOpenFile);
    // False only until Load runs, whose default for a missing key is true. Saving without loading
    // first would therefore store a different value.
    EXPECT_FALSE(s.doneCreatDir);
    EXPECT_FALSE(s.haveFileRelation);
    EXPECT_TRUE(s.videoHw);
}

TEST_F(GlobalSettingTest, FileWithoutPublicSectionLoadsDefaults) {
    // Both keys are set to 0 under another section, so the true values below show that they were
    // not picked up from there.
    GlobalSetting& s = Bind(Utf16LeFile(L"[OTHER]\r\ndoneCreatDir=0\r\nvideoHw=0\r\n"));
    s.Load();
    EXPECT_EQ(s.section, L"PUBLIC");
    EXPECT_EQ(s.doubleClickFile, 1);
    EXPECT_TRUE(s.doneOpenFile);
    EXPECT_TRUE(s.doneCreatDir);
    EXPECT_FALSE(s.haveFileRelation);
    EXPECT_TRUE(s.videoHw);
}

TEST_F(GlobalSettingTest, DoubleClickFileIsRangeCheckedAndSavedBack) {
    const struct {
        // Only 0 and 1 are in range. 5, -3, 2 and the number too large for an int fall back to 1,
        // as does an empty value, while "abc" reads as 0, which is in range and stays.
        const wchar_t* stored;
        int loaded;
    } kCases[] = {
        {L"0", 0}, {L"1", 1}, {L"5", 1}, {L"-3", 1}, {L"2", 1}, {L"abc", 0}, {L"", 1}, {L"99999999999", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.stored));
        GlobalSetting& s = Bind(Utf16LeFile(std::wstring(L"[PUBLIC]\r\ndoubleclickfile=") + c.stored + L"\r\n"));
        s.Load();
        EXPECT_EQ(s.doubleClickFile, c.loaded);
        s.Save();
        // The default of -100 is no valid result, so a key that Save failed to write would show up
        // here.
        EXPECT_EQ(s.GetInt(L"doubleclickfile", -100), c.loaded);
    }
}

// Section and key names match whatever their case: [public] and DoneCreatDir are found and keep
// their spelling and place. Only the values change, so doneOpenFile=5 loads as true and is saved
// as 1, and the spaces around the equals sign in the videoHw line go.
TEST_F(GlobalSettingTest, SaveNormalisesHandEditedValuesInPlace) {
    GlobalSetting& s = Bind(Utf16LeFile(
        L"; edited by hand\r\n"
        L"[public]\r\n"
        L"videoHw = yes\r\n"
        L"doneOpenFile=5\r\n"
        L"DoneCreatDir=0\r\n"
        L"doubleclickfile=-3\r\n"
        L"haveFileRelation=abc\r\n"
        L"\r\n"
        L"[PDF]\r\n"
        L"outputdir=/home/用户/输出\r\n"));
    s.Load();
    EXPECT_TRUE(s.doneOpenFile);
    EXPECT_FALSE(s.doneCreatDir);
    EXPECT_EQ(s.doubleClickFile, 1);
    EXPECT_FALSE(s.haveFileRelation);
    EXPECT_FALSE(s.videoHw);  // "yes" is not a number above 0

    s.doneCreatDir = true;  // the user ticks the box in the settings dialog
    s.Save();
    // Comparing the whole file also proves that the comment, the blank line and the [PDF] section
    // with its non-ASCII path survive the save.
    EXPECT_EQ(ConfigBytes(), Utf16LeFile(
                                 L"; edited by hand\r\n"
                                 L"[public]\r\n"
                                 L"videoHw=0\r\n"
                                 L"doneOpenFile=1\r\n"
                                 L"DoneCreatDir=1\r\n"
                                 L"doubleclickfile=1\r\n"
                                 L"haveFileRelation=0\r\n"
                                 L"\r\n"
                                 L"[PDF]\r\n"
                                 L"outputdir=/home/用户/输出\r\n"));
}

TEST_F(GlobalSettingTest, SaveOfEmptyFileWritesAllKeysInOrder) {
    GlobalSetting& s = Bind(std::nullopt);
    // Needed for doneCreatDir=1 below: the constructed value is false, and Load turns it into the
    // default.
    s.Load();
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(ConfigBytes(), Utf16LeFile(L"[PUBLIC]\r\n"
                                         L"doneOpenFile=1\r\n"
                                         L"doneCreatDir=1\r\n"
                                         L"doubleclickfile=1\r\n"
                                         L"haveFileRelation=0\r\n"
                                         L"videoHw=1\r\n"));
}

TEST_F(GlobalSettingTest, MissingDataFolderGivesDefaultsAndSilentSaves) {
    GlobalSetting::ResetForTesting();  // no ZoVIRAzovezidEr folder under the data home
    GlobalSetting& s = GlobalSetting::Instance();
    s.Load();
    EXPECT_TRUE(s.doneCreatDir);
    EXPECT_TRUE(s.videoHw);
    EXPECT_EQ(s.doubleClickFile, 1);
    // Nothing is written, and the caller learns it.
    EXPECT_FALSE(s.Save());
    // Neither construction, Load nor Save may create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(DataFolder()));
}

TEST_F(GlobalSettingTest, BlockedDataFolderGivesDefaultsAndLeavesFileAlone) {
    // A regular file now has the folder's name, so no config.ini can exist beneath it.
    WriteData("ZoVIRAzovezidEr", "not a folder");
    GlobalSetting::ResetForTesting();
    GlobalSetting& s = GlobalSetting::Instance();
    s.Load();
    EXPECT_TRUE(s.doneCreatDir);
    // Moves a field away from its default, so Save has a real change that it must report as not
    // stored.
    s.doneCreatDir = false;
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(TempDir::ReadFile(DataFolder()), "not a folder");
}
