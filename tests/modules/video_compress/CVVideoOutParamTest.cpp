/*
 * Checks how the video module's output settings are created, loaded, range-checked and saved in an
 * ini file. Spec() states the keys, defaults and limits once, and the tests pass it, together with
 * the settings home the fixture owns, to shared check functions. The save test spells out the
 * exact file text itself, so key order and encoding are checked apart from those tables.
 */
#include "CVVideoOutParam.h"

#include <gtest/gtest.h>

#include <string>

#include "IniBytes.h"
#include "ModuleSettingsChecks.h"

using testing_support::ModuleSettingsHome;
using testing_support::ModuleSettingsSpec;

namespace {

using P = CVVideoOutParam;

// The first table gives key, field and default, and its order is the column order of the value
// lists below. The second adds the lowest and highest accepted value. OutputFormat has no range
// row; the load cases pin it instead, where 0 is kept and 1 falls back to 2 just as 7 does.
const ModuleSettingsSpec<P>& Spec() {
    static const ModuleSettingsSpec<P> spec{
        "module-video",
        L"PUBLIC",
        L"outdir",
        &P::outdir,
        &P::GetVideoModuleDir,
        {{L"outputType", &P::outputType, 0},
         {L"compresslevel", &P::compresslevel, 1},
         {L"compresspercent", &P::compresspercent, 60},
         {L"OutputFormat", &P::OutputFormat, 2}},
        {{L"outputType", &P::outputType, 0, 0, 1},
         {L"compresslevel", &P::compresslevel, 1, 0, 2},
         {L"compresspercent", &P::compresspercent, 60, 10, 100}},
    };
    return spec;
}

class CVVideoOutParamTest : public ::testing::Test {
protected:
    ModuleSettingsHome m_home{"module-video"};
};

TEST_F(CVVideoOutParamTest, ConstructionMakesTheFolderAndAnEmptyFileWithDefaults) {
    testing_support::ExpectFreshSettingsFile(m_home, Spec());
}

TEST_F(CVVideoOutParamTest, RangeTableRowsClampEachField) {
    P param;
    testing_support::ExpectIntRangeTable<P>(P::kRanges, Spec().ranges, param);
}

// Columns: outputType, compresslevel, compresspercent, OutputFormat.
TEST_F(CVVideoOutParamTest, LoadReadsAndRangeChecksTheKeys) {
    // A value outside its range becomes the default, not the nearest limit: 500 percent loads as
    // 60, not 100. Text that is not a number counts as 0 before the check, so level b loads as 0,
    // which is in range, while percent c is below 10 and loads as 60.
    testing_support::ExpectLoadCases(
        m_home, Spec(),
        {
            {L"stored values", L"outputType=1\r\ncompresslevel=2\r\ncompresspercent=10\r\nOutputFormat=0\r\n",
             {1, 2, 10, 0}},
            {L"type 7 and level -1", L"outputType=7\r\ncompresslevel=-1\r\n", {0, 1, 60, 2}},
            {L"level 5", L"compresslevel=5\r\n", {0, 1, 60, 2}},
            {L"percent above what the slider offers", L"compresspercent=500\r\n", {0, 1, 60, 2}},
            {L"percent below what the slider offers", L"compresspercent=9\r\n", {0, 1, 60, 2}},
            {L"negative percent", L"compresspercent=-40\r\n", {0, 1, 60, 2}},
            {L"percent not a multiple of ten stays", L"compresspercent=55\r\n", {0, 1, 55, 2}},
            {L"unknown container choice", L"OutputFormat=7\r\n", {0, 1, 60, 2}},
            {L"container choice 1", L"OutputFormat=1\r\n", {0, 1, 60, 2}},
            {L"negative container choice", L"OutputFormat=-2\r\n", {0, 1, 60, 2}},
            {L"always MP4", L"OutputFormat=0\r\n", {0, 1, 60, 0}},
            {L"not numbers read as 0, then checked",
             L"outputType=a\r\ncompresslevel=b\r\ncompresspercent=c\r\nOutputFormat=mp4\r\n", {0, 0, 60, 0}},
            {L"empty values keep defaults",
             L"outputType=\r\ncompresslevel=\r\ncompresspercent=\r\nOutputFormat=\r\n", {0, 1, 60, 2}},
            {L"an empty section", L"", {0, 1, 60, 2}},
        });
}

TEST_F(CVVideoOutParamTest, OutputFolderIsReadAsText) { testing_support::ExpectFolderKeyReadAsText(m_home, Spec()); }

TEST_F(CVVideoOutParamTest, SaveWritesTheKeysInOrderTwiceTheSameAndLoadsBack) {
    const std::string defaults = testing_support::Utf16LeFile(
        L"[PUBLIC]\r\noutdir=" + ModuleSettingsHome::Desktop() +
        L"\r\noutputType=0\r\ncompresslevel=1\r\ncompresspercent=60\r\nOutputFormat=2\r\n");
    P param;
    param.Load();
    param.Save();
    EXPECT_EQ(m_home.ReadConfig(), defaults);
    // Page exit, then the controller's destructor: the second save changes nothing.
    param.Save();
    EXPECT_EQ(m_home.ReadConfig(), defaults);
    // Each number differs from its default (0, 1, 60, 2), so a key that is not saved or not read
    // back shows up.
    testing_support::ExpectRoundTrip(Spec(), {1, 0, 30, 0}, L"/srv/视频 100%");
}

TEST_F(CVVideoOutParamTest, BlockedModuleFolderGivesDefaultsAndSilentSaves) {
    testing_support::ExpectBlockedModuleFolderIsSilent(m_home, Spec());
}

TEST_F(CVVideoOutParamTest, UnknownDesktopLeavesTheOutputFolderEmpty) {
    testing_support::ExpectNoDesktopGivesEmptyFolder(m_home, Spec());
}

}  // namespace
