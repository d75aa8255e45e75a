/*
 * Checks how CPDFOutParam makes its settings file and loads, range-checks and saves four integer
 * settings and an output folder. The expectations sit in one table, Spec(), which the tests hand
 * to shared check functions, mostly together with the test's own settings home. A value outside
 * its range is expected to fall back to the default, not to the nearest bound: ratio=101 loads as
 * 50, not 100.
 */
#include "CPDFOutParam.h"

#include <gtest/gtest.h>

#include "IniBytes.h"
#include "ModuleSettingsChecks.h"

using testing_support::ModuleSettingsHome;
using testing_support::ModuleSettingsSpec;

namespace {

using P = CPDFOutParam;

const ModuleSettingsSpec<P>& Spec() {
    // Rows of the first list give key, field and default; rows of the second add the lowest and
    // highest accepted value, so ratio is 50 by default and may run from 1 to 100. The load and
    // round-trip cases list their expected values in this same field order, so moving a row here
    // means moving those values too.
    static const ModuleSettingsSpec<P> spec{
        "module-pdf",
        L"PDF",
        L"outputdir",
        &P::outputdir,
        &P::GetModuleDir,
        {{L"model", &P::model, 0},
         {L"level", &P::level, 1},
         {L"ratio", &P::ratio, 50},
         {L"outputType", &P::outputType, 0}},
        {{L"model", &P::model, 0, 0, 1},
         {L"level", &P::level, 1, 0, 2},
         {L"ratio", &P::ratio, 50, 1, 100},
         {L"outputType", &P::outputType, 0, 0, 1}},
    };
    return spec;
}

class CPDFOutParamTest : public ::testing::Test {
protected:
    ModuleSettingsHome m_home{"module-pdf"};
};

}  // namespace

TEST_F(CPDFOutParamTest, ConstructionMakesTheFolderAndAnEmptyFile) {
    testing_support::ExpectFreshSettingsFile(m_home, Spec());
}

// Columns: model, level, ratio, outputType.
TEST_F(CPDFOutParamTest, LoadReadsAndRangeChecksTheKeys) {
    testing_support::ExpectLoadCases(
        m_home, Spec(),
        {
            {L"upper bounds stay", L"model=1\r\nlevel=2\r\nratio=100\r\noutputType=1\r\n", {1, 2, 100, 1}},
            {L"lower bounds stay", L"model=0\r\nlevel=0\r\nratio=1\r\noutputType=0\r\n", {0, 0, 1, 0}},
            {L"past the top", L"model=7\r\nlevel=3\r\nratio=101\r\noutputType=2\r\n", {0, 1, 50, 0}},
            {L"below the bottom", L"model=-1\r\nlevel=-1\r\nratio=0\r\noutputType=-5\r\n", {0, 1, 50, 0}},
            {L"not multiples of ten", L"ratio=55\r\n", {0, 1, 55, 0}},
            {L"not numbers read as 0", L"level=abc\r\nratio=x\r\n", {0, 0, 50, 0}},
            {L"empty values keep defaults", L"model=\r\nlevel=\r\nratio=\r\n", {0, 1, 50, 0}},
            {L"huge numbers", L"ratio=99999999999\r\n", {0, 1, 50, 0}},
        });
}

TEST_F(CPDFOutParamTest, RangeTableRowsClampEachField) {
    P param;
    testing_support::ExpectIntRangeTable<P>(P::kRanges, Spec().ranges, param);
}

TEST_F(CPDFOutParamTest, OutputFolderKeepsTheDefaultWhenEmpty) {
    testing_support::ExpectFolderKeyReadAsText(m_home, Spec());
}

TEST_F(CPDFOutParamTest, SaveWritesTheKeysInOrderAndLoadsBack) {
    P param;
    param.Load();
    param.Save();
    // Nothing was stored before the load, so the save writes the defaults. In the file outputdir
    // stands between ratio and outputType, though Spec() keeps it apart from the integer keys.
    EXPECT_EQ(m_home.ReadConfig(),
              testing_support::Utf16LeFile(L"[PDF]\r\nmodel=0\r\nlevel=1\r\nratio=50\r\noutputdir=" +
                                           ModuleSettingsHome::Desktop() + L"\r\noutputType=0\r\n"));
    testing_support::ExpectRoundTrip(Spec(), {1, 2, 90, 1}, L"/srv/a 100% [b]/中文/");
}

TEST_F(CPDFOutParamTest, BlockedModuleFolderGivesDefaultsAndSilentSaves) {
    testing_support::ExpectBlockedModuleFolderIsSilent(m_home, Spec());
}

TEST_F(CPDFOutParamTest, UnknownDesktopLeavesTheOutputFolderEmpty) {
    testing_support::ExpectNoDesktopGivesEmptyFolder(m_home, Spec());
}
