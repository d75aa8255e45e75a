#include "CPDFOutParam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "IniBytes.h"
#include "ProgramFolders.h"
#include "RangeTableCheck.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::ScopedDataHome;
using testing_support::TempDir;
using testing_support::Utf16LeFile;

namespace {

namespace fs = std::filesystem;

class CPDFOutParamTest : public ::testing::Test {
protected:
    fs::path ModuleFolder() const { return m_home.dir().path() / "data" / "ZoVIRAzovezidEr" / "module-pdf"; }
    fs::path ConfigFile() const { return ModuleFolder() / "config.ini"; }
    void WriteConfig(const std::wstring& text) const {
        fs::create_directories(ModuleFolder());
        m_home.dir().WriteFile("data/ZoVIRAzovezidEr/module-pdf/config.ini", Utf16LeFile(text));
    }
    static std::wstring Desktop() { return GetDesktopDir().str() + L"/"; }

    ScopedDataHome m_home;
};

}  // namespace

TEST_F(CPDFOutParamTest, ConstructionMakesTheFolderAndAnEmptyFile) {
    CPDFOutParam param;
    EXPECT_EQ(CPDFOutParam::GetModuleDir(), win32::PathFromNative(ModuleFolder().string()) + L"/");
    EXPECT_EQ(param.GetFilePath(), win32::PathFromNative(ConfigFile().string()));
    EXPECT_EQ(TempDir::ReadFile(ConfigFile()), "\xFF\xFE");
    param.Load();
    EXPECT_EQ(param.outputdir, Desktop());
    EXPECT_EQ(param.outputType, 0);
    EXPECT_EQ(param.model, 0);
    EXPECT_EQ(param.level, 1);
    EXPECT_EQ(param.ratio, 50);
}

TEST_F(CPDFOutParamTest, LoadReadsAndRangeChecksTheKeys) {
    const struct {
        const wchar_t* what;
        const wchar_t* lines;
        int model, level, ratio, outputType;
    } kCases[] = {
        {L"upper bounds stay", L"model=1\r\nlevel=2\r\nratio=100\r\noutputType=1\r\n", 1, 2, 100, 1},
        {L"lower bounds stay", L"model=0\r\nlevel=0\r\nratio=1\r\noutputType=0\r\n", 0, 0, 1, 0},
        {L"past the top", L"model=7\r\nlevel=3\r\nratio=101\r\noutputType=2\r\n", 0, 1, 50, 0},
        {L"below the bottom", L"model=-1\r\nlevel=-1\r\nratio=0\r\noutputType=-5\r\n", 0, 1, 50, 0},
        {L"not multiples of ten", L"ratio=55\r\n", 0, 1, 55, 0},
        {L"not numbers read as 0", L"level=abc\r\nratio=x\r\n", 0, 0, 50, 0},
        {L"empty values keep defaults", L"model=\r\nlevel=\r\nratio=\r\n", 0, 1, 50, 0},
        {L"huge numbers", L"ratio=99999999999\r\n", 0, 1, 50, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.what));
        WriteConfig(std::wstring(L"[OTHER]\r\nratio=20\r\n[PDF]\r\n") + c.lines);
        CPDFOutParam param;
        param.Load();
        EXPECT_EQ(param.section, L"PDF");
        EXPECT_EQ(param.model, c.model);
        EXPECT_EQ(param.level, c.level);
        EXPECT_EQ(param.ratio, c.ratio);
        EXPECT_EQ(param.outputType, c.outputType);
    }
}

TEST_F(CPDFOutParamTest, RangeTableRowsClampEachField) {
    CPDFOutParam param;
    testing_support::ExpectIntRangeTable<CPDFOutParam>(CPDFOutParam::kRanges,
                                                       {
                                                           {L"model", &CPDFOutParam::model, 0, 0, 1},
                                                           {L"level", &CPDFOutParam::level, 1, 0, 2},
                                                           {L"ratio", &CPDFOutParam::ratio, 50, 1, 100},
                                                           {L"outputType", &CPDFOutParam::outputType, 0, 0, 1},
                                                       },
                                                       param);
}

TEST_F(CPDFOutParamTest, OutputFolderKeepsTheDefaultWhenEmpty) {
    WriteConfig(L"[PDF]\r\noutputdir=\r\n");
    CPDFOutParam empty;
    empty.Load();
    EXPECT_EQ(empty.outputdir, Desktop());

    WriteConfig(L"[PDF]\r\noutputdir=/srv/导出 文件/\r\n");
    CPDFOutParam stored;
    stored.Load();
    EXPECT_EQ(stored.outputdir, L"/srv/导出 文件/");
}

TEST_F(CPDFOutParamTest, SaveWritesTheKeysInOrderAndLoadsBack) {
    {
        CPDFOutParam param;
        param.Load();
        param.Save();
        EXPECT_EQ(TempDir::ReadFile(ConfigFile()), Utf16LeFile(L"[PDF]\r\nmodel=0\r\nlevel=1\r\nratio=50\r\noutputdir=" +
                                                               Desktop() + L"\r\noutputType=0\r\n"));
    }
    {
        CPDFOutParam param;
        param.model = 1;
        param.level = 2;
        param.ratio = 90;
        param.outputdir = L"/srv/a 100% [b]/中文/";
        param.outputType = 1;
        param.Save();
    }
    CPDFOutParam back;
    back.Load();
    EXPECT_EQ(back.model, 1);
    EXPECT_EQ(back.level, 2);
    EXPECT_EQ(back.ratio, 90);
    EXPECT_EQ(back.outputdir, L"/srv/a 100% [b]/中文/");
    EXPECT_EQ(back.outputType, 1);
}

TEST_F(CPDFOutParamTest, BlockedModuleFolderGivesDefaultsAndSilentSaves) {
    m_home.dir().WriteFile("data/ZoVIRAzovezidEr/module-pdf", "not a folder");
    CPDFOutParam param;
    param.Load();
    EXPECT_EQ(param.ratio, 50);
    param.ratio = 10;
    param.Save();
    EXPECT_EQ(TempDir::ReadFile(ModuleFolder()), "not a folder");
}
