/*
 * Checks how the image-to-PDF options are read from and written to their section of the module's
 * ini file. Spec() ties the key names to the fields in one place, and most cases pass it to shared
 * checks together with the fixture's settings home; the save case spells out the expected file
 * text itself. gtest builds the fixture anew for each test, so no ModuleSettingsHome object is
 * shared between them.
 */
#include "CImage2PDFOutParam.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "IniBytes.h"
#include "ModuleSettingsChecks.h"

using testing_support::ModuleSettingsHome;
using testing_support::ModuleSettingsSpec;

namespace {

using P = CImage2PDFOutParam;

// Built on the first call and handed out by reference afterwards. The order of the integer keys
// matters: expected values are given by position, so {0, 1, 0, 0} in a load case means
// isuniformwidth alone is on.
const ModuleSettingsSpec<P>& Spec() {
    static const ModuleSettingsSpec<P> spec{
        "module-image2pdf",
        L"IMAGE2PDF",
        L"outputdir",
        &P::outputdir,
        &P::GetModuleDir,
        {{L"iscompressimage", &P::iscompressimage, 0},
         {L"isuniformwidth", &P::isuniformwidth, 0},
         {L"isoutputsinglepdf", &P::isoutputsinglepdf, 0},
         {L"outputType", &P::outputType, 0}},
        {{L"iscompressimage", &P::iscompressimage, 0, 0, 1},
         {L"isuniformwidth", &P::isuniformwidth, 0, 0, 1},
         {L"isoutputsinglepdf", &P::isoutputsinglepdf, 0, 0, 1},
         {L"outputType", &P::outputType, 0, 0, 1}},
    };
    return spec;
}

class CImage2PDFOutParamTest : public ::testing::Test {
protected:
    ModuleSettingsHome m_home{"module-image2pdf"};
};

}  // namespace

TEST_F(CImage2PDFOutParamTest, ConstructionMakesTheFolderAndAnEmptyFileWithDefaults) {
    testing_support::ExpectFreshSettingsFile(m_home, Spec());
    EXPECT_EQ(P().itemList, nullptr);
}

TEST_F(CImage2PDFOutParamTest, RangeTableRowsClampEachField) {
    P param;
    testing_support::ExpectIntRangeTable<P>(P::kRanges, Spec().ranges, param);
}

// Columns: iscompressimage, isuniformwidth, isoutputsinglepdf, outputType.
TEST_F(CImage2PDFOutParamTest, LoadReadsAndRangeChecksTheKeys) {
    // An out-of-range value falls back to 0 and not to the nearest limit: isuniformwidth=2 must
    // load as 0, not 1.
    testing_support::ExpectLoadCases(
        m_home, Spec(),
        {
            {L"all on", L"iscompressimage=1\r\nisuniformwidth=1\r\nisoutputsinglepdf=1\r\noutputType=1\r\n",
             {1, 1, 1, 1}},
            {L"one flag alone", L"isuniformwidth=1\r\n", {0, 1, 0, 0}},
            {L"out of range", L"iscompressimage=-1\r\nisuniformwidth=2\r\nisoutputsinglepdf=9\r\noutputType=7\r\n",
             {0, 0, 0, 0}},
            {L"not numbers read as 0", L"iscompressimage=yes\r\noutputType=folder\r\n", {0, 0, 0, 0}},
            {L"leading digits count", L"isoutputsinglepdf=1 (one file)\r\n", {0, 0, 1, 0}},
            {L"empty values keep defaults", L"iscompressimage=\r\nisuniformwidth=\r\noutputType=\r\n", {0, 0, 0, 0}},
            {L"an empty section", L"", {0, 0, 0, 0}},
        });
}

TEST_F(CImage2PDFOutParamTest, OutputFolderIsReadAsText) { testing_support::ExpectFolderKeyReadAsText(m_home, Spec()); }

TEST_F(CImage2PDFOutParamTest, SaveAddsItsSectionWithTheKeysInOrderButNeverTheList) {
    // A file without the section keeps what it holds; Save appends the section with five keys.
    m_home.WriteConfig(L"[OTHER]\r\nkeep=1\r\n");
    // Declared before param, so the list outlives the pointer that param keeps to it.
    const ConvertRowList<CImage2PDFItem> rows;
    P param;
    param.Load();
    param.itemList = &rows;
    param.Save();
    EXPECT_EQ(m_home.ReadConfig(), testing_support::Utf16LeFile(
                                       L"[OTHER]\r\nkeep=1\r\n[IMAGE2PDF]\r\niscompressimage=0\r\nisuniformwidth=0\r\n"
                                       L"isoutputsinglepdf=0\r\noutputdir=" +
                                       ModuleSettingsHome::Desktop() + L"\r\noutputType=0\r\n"));
    // The folder holds a blank, a percent sign, brackets and Chinese characters, which must come
    // back unchanged.
    testing_support::ExpectRoundTrip(Spec(), {1, 1, 1, 1}, L"/srv/a 100% [b]/中文/");
}

TEST_F(CImage2PDFOutParamTest, BlockedModuleFolderGivesDefaultsAndSilentSaves) {
    testing_support::ExpectBlockedModuleFolderIsSilent(m_home, Spec());
}

TEST_F(CImage2PDFOutParamTest, UnknownDesktopLeavesTheOutputFolderEmpty) {
    testing_support::ExpectNoDesktopGivesEmptyFolder(m_home, Spec());
}
