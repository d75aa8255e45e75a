/*
 * Checks how this module's settings are created, range-checked, loaded and saved. One table, built
 * by Spec(), names the section, keys, defaults and limits, and the shared check functions take it
 * together with the settings folder the fixture prepares for each test. Columns of expected
 * numbers follow the order of the table's key list, so a reordered key shifts the columns in the
 * load and round-trip cases too.
 */
#include "CPDF2ImageOutParam.h"

#include <gtest/gtest.h>

#include "IniBytes.h"
#include "ModuleSettingsChecks.h"

using testing_support::ModuleSettingsHome;
using testing_support::ModuleSettingsSpec;

namespace {

using P = CPDF2ImageOutParam;

// Built on the first call and then shared, so the tests get the same table by reference. The first
// list pairs a key with its field and default; the second adds the lowest and highest accepted
// value, so outputdpi reads as default 192, range 48 to 384. A default stands in both lists and
// must be changed in both.
const ModuleSettingsSpec<P>& Spec() {
    static const ModuleSettingsSpec<P> spec{
        "module-pdf2image",
        L"PDF2IMAGE",
        L"outputdir",
        &P::outputdir,
        &P::GetModuleDir,
        {{L"picfmt", &P::picfmt, 0},
         {L"outputdpi", &P::outputdpi, 192},
         {L"islongpic", &P::islongpic, 0},
         {L"longpicdirection", &P::longpicdirection, 2},
         {L"outputType", &P::outputType, 0}},
        {{L"picfmt", &P::picfmt, 0, 0, 2},
         {L"outputdpi", &P::outputdpi, 192, 48, 384},
         {L"islongpic", &P::islongpic, 0, 0, 1},
         {L"longpicdirection", &P::longpicdirection, 2, 1, 2},
         {L"outputType", &P::outputType, 0, 0, 1}},
    };
    return spec;
}

class CPDF2ImageOutParamTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so one test's settings file does not carry
    // over into the next. The name must agree with the first entry of Spec().
    ModuleSettingsHome m_home{"module-pdf2image"};
};

}  // namespace

TEST_F(CPDF2ImageOutParamTest, ConstructionMakesTheFolderAndAnEmptyFileWithDefaults) {
    testing_support::ExpectFreshSettingsFile(m_home, Spec());
}

// The limits in Spec() are written out separately from P::kRanges, so a changed bound has to be
// entered in both places.
TEST_F(CPDF2ImageOutParamTest, RangeTableRowsClampEachField) {
    P param;
    testing_support::ExpectIntRangeTable<P>(P::kRanges, Spec().ranges, param);
}

// Columns: picfmt, outputdpi, islongpic, longpicdirection, outputType.
TEST_F(CPDF2ImageOutParamTest, LoadReadsAndRangeChecksTheKeys) {
    // A value out of range becomes the default, not the nearest bound: 47 and 385 both load as
    // 192. Text reads as 0 and is then checked like a number: 0 is a valid picfmt and stays, but
    // it lies below 48 for outputdpi and below 1 for longpicdirection, which become 192 and 2.
    // Keys left out of a case keep their defaults.
    testing_support::ExpectLoadCases(
        m_home, Spec(),
        {
            {L"stored values", L"picfmt=1\r\noutputdpi=96\r\nislongpic=1\r\nlongpicdirection=1\r\noutputType=1\r\n",
             {1, 96, 1, 1, 1}},
            {L"resolution just below the floor", L"outputdpi=47\r\n", {0, 192, 0, 2, 0}},
            {L"resolution the page does not offer stays", L"outputdpi=100\r\n", {0, 100, 0, 2, 0}},
            {L"the highest the page offers", L"outputdpi=384\r\n", {0, 384, 0, 2, 0}},
            {L"just above the ceiling", L"outputdpi=385\r\n", {0, 192, 0, 2, 0}},
            {L"the int range's top", L"outputdpi=2147483647\r\n", {0, 192, 0, 2, 0}},
            {L"overflow saturates, then is checked", L"outputdpi=99999999999\r\n", {0, 192, 0, 2, 0}},
            {L"direction 0", L"longpicdirection=0\r\n", {0, 192, 0, 2, 0}},
            {L"direction 3", L"longpicdirection=3\r\n", {0, 192, 0, 2, 0}},
            {L"format 3 falls back to JPG", L"picfmt=3\r\n", {0, 192, 0, 2, 0}},
            {L"negatives", L"picfmt=-1\r\nislongpic=-1\r\noutputType=-1\r\n", {0, 192, 0, 2, 0}},
            {L"not numbers read as 0, then checked", L"picfmt=png\r\noutputdpi=high\r\nlongpicdirection=x\r\n",
             {0, 192, 0, 2, 0}},
            {L"leading digits count", L"outputdpi=288dpi\r\n", {0, 288, 0, 2, 0}},
            {L"empty values keep defaults", L"picfmt=\r\noutputdpi=\r\nislongpic=\r\nlongpicdirection=\r\n",
             {0, 192, 0, 2, 0}},
            {L"an empty section", L"", {0, 192, 0, 2, 0}},
        });
}

TEST_F(CPDF2ImageOutParamTest, OutputFolderIsReadAsText) { testing_support::ExpectFolderKeyReadAsText(m_home, Spec()); }

TEST_F(CPDF2ImageOutParamTest, SaveWritesTheKeysInOrderAndLoadsBack) {
    P param;
    param.Load();
    param.Save();
    // The whole file is compared, so key order counts: outputdir sits between longpicdirection and
    // outputType, unlike in Spec(), where it is apart from the number keys.
    EXPECT_EQ(m_home.ReadConfig(),
              testing_support::Utf16LeFile(
                  L"[PDF2IMAGE]\r\npicfmt=0\r\noutputdpi=192\r\nislongpic=0\r\nlongpicdirection=2\r\noutputdir=" +
                  ModuleSettingsHome::Desktop() + L"\r\noutputType=0\r\n"));
    // Each number differs from its default, so a key that was not written or not read back would
    // show. The folder adds a space, a percent sign, brackets and non-ASCII text.
    testing_support::ExpectRoundTrip(Spec(), {2, 384, 1, 1, 1}, L"/srv/a 100% [b]/中文/");
}

TEST_F(CPDF2ImageOutParamTest, BlockedModuleFolderGivesDefaultsAndSilentSaves) {
    testing_support::ExpectBlockedModuleFolderIsSilent(m_home, Spec());
}

TEST_F(CPDF2ImageOutParamTest, UnknownDesktopLeavesTheOutputFolderEmpty) {
    testing_support::ExpectNoDesktopGivesEmptyFolder(m_home, Spec());
}
