/*
 * Runs the image compression settings through a real settings file: a test writes key lines, loads
 * them, then checks the stored values, the conversion parameters built from them or the text saved
 * back. LoadFrom is the usual way in and leaves the stored and working copies equal, so a test can
 * see which copy a setter or a save touches. The process-wide GlobalSetting is the state shared
 * between tests, and the fixture resets it around each one.
 */
#include "CiFileArgCmps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CImgTaskManager.h"
#include "GlobalSetting.h"
#include "ImageFixtures.h"
#include "IniBytes.h"
#include "ModuleSettingsFile.h"
#include "TempDir.h"
#include "TextConvert.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

// A settings file in a fresh data folder, written as the program keeps it (UTF-16LE).
class CiFileArgCmpsTest : public ::testing::Test {
protected:
    // Both resets run while m_home is in place: members are built before this body and destroyed
    // after the destructor's body.
    CiFileArgCmpsTest() { GlobalSetting::ResetForTesting(); }
    ~CiFileArgCmpsTest() override { GlobalSetting::ResetForTesting(); }

    // An empty body writes nothing, so Load then meets either no file at all or the one an earlier
    // call or Save left in the same test. Any other body replaces the whole file.
    CiFileArgCmps LoadFrom(const std::wstring& body) {
        EnsureModuleSettingsDir(CImgTaskManager::kModuleFolder);
        const std::string path = ToUtf8(GetImgCompressIniPath().str());
        if (!body.empty()) testing_support::WriteBytes(path, testing_support::Utf16LeFile(L"[IMGPARAM]\r\n" + body));
        CiFileArgCmps args;
        args.SetFile(GetImgCompressIniPath().str());
        args.Load();
        args.working = args.stored;
        return args;
    }
    std::string FileText() {
        // The first two bytes are the byte order mark and are dropped before decoding. A file
        // shorter than that makes substr throw, which fails the test.
        const std::string bytes = testing_support::FileBytes(ToUtf8(GetImgCompressIniPath().str()));
        return ToUtf8(win32::DecodeUtf16Le(bytes.substr(2)));
    }

    // The framework builds a new fixture for each test, so no settings file carries over from one
    // test to the next.
    testing_support::ScopedDataHome m_home;
};

// The ratio is held as a fraction, 1.0 for 100 percent, and the file size in bytes, 204800 being
// 200 * 1024.
TEST_F(CiFileArgCmpsTest, WithoutAFileEveryValueIsItsDefault) {
    const CiFileArgCmps args = LoadFrom(L"");
    const CiImgSettings& s = args.stored;
    EXPECT_EQ(s.formatExt.str(), L"keepfmt");
    EXPECT_EQ(s.formatName.str(), L"keepfmt");
    EXPECT_EQ(s.formatId, 92);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.fastQuality, 0);
    EXPECT_EQ(s.outputType, 0);
    EXPECT_EQ(s.dir.str(), DefaultOutputFolder());
    EXPECT_EQ(s.ratioSize, 1.0);
    EXPECT_EQ(s.fileSize, 204800u);
    EXPECT_EQ(s.pixelWidth, 100);
}

TEST_F(CiFileArgCmpsTest, StoredValuesLoadAndTurnIntoConversionParameters) {
    // Mode is 0 where a row leaves it out. Pixel sizes reach the parameters only in mode 2 and the
    // target size only in mode 3; the other rows get -1 and 0 despite the stored defaults of 100
    // and 204800. Quality leaves 35 only for quick levels 1 and 2, and outputDirType is outputType
    // plus one.
    const struct {
        const char* what;
        std::wstring body;
        const wchar_t* formatName;
        int formatId, percent, width, height, quality;
        uint32_t target;
        int outputDirType;
    } kCases[] = {
        {"ratio 50", L"format=png\r\nmode=1\r\nratio_size=50\r\noutputType=1\r\n", L"PNG", 62, 50, -1, -1, 35, 0, 2},
        {"ratio 29 stays 29", L"mode=1\r\nratio_size=29\r\n", L"keepfmt", 92, 29, -1, -1, 35, 0, 1},
        {"ratio 1 stays 1", L"mode=1\r\nratio_size=1\r\n", L"keepfmt", 92, 1, -1, -1, 35, 0, 1},
        {"quick level 1", L"format=jpg\r\nfast_quality=1\r\n", L"JPG", 32, 100, -1, -1, 21, 0, 1},
        {"quick level 2", L"fast_quality=2\r\n", L"keepfmt", 92, 100, -1, -1, 49, 0, 1},
        {"quick, other level", L"fast_quality=7\r\n", L"keepfmt", 92, 100, -1, -1, 35, 0, 1},
        {"pixel size", L"format=bmp\r\nmode=2\r\npixel_width=640\r\npixel_height=480\r\n", L"BMP", 6, 100, 640, 480, 35, 0, 1},
        {"target size", L"mode=3\r\nfilesize=1048576\r\n", L"keepfmt", 92, 100, -1, -1, 35, 1048576, 1},
        {"target size above 2 GB stays positive", L"mode=3\r\nfilesize=4293918720\r\n", L"keepfmt", 92, 100, -1, -1, 35,
         4293918720u, 1},
        {"upper-case format converts like keepfmt", L"format=PNG\r\n", L"keepfmt", 92, 100, -1, -1, 35, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The ratio 29 guards the rounding: 0.29 * 100 is slightly below 29 in a double, so plain
        // truncation would give 28. The target 4293918720 would turn into -1048576 if it passed
        // through a signed 32-bit integer.
        const ImgConvertParam p = LoadFrom(c.body).MakeConvertParam();
        EXPECT_EQ(p.formatName.str(), c.formatName);
        EXPECT_EQ(p.formatId, c.formatId);
        EXPECT_EQ(p.percent, c.percent);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.quality, c.quality);
        EXPECT_EQ(p.targetSize, c.target);
        EXPECT_EQ(p.outputDirType, c.outputDirType);
        EXPECT_EQ(p.dpi, -1);
    }
}

TEST_F(CiFileArgCmpsTest, FileSizeTextsAreReadAsSixtyFourBitNumbersTruncated) {
    const struct {
        const wchar_t* text;
        // The low 32 bits are kept: 4294967297 is 2^32 + 1 and gives 1. Text without digits gives
        // 0, while an empty value falls back to the default.
        uint32_t want;
    } kCases[] = {{L"abc", 0}, {L"", 204800}, {L"4294967297", 1}, {L"300000", 300000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(LoadFrom(std::wstring(L"filesize=") + c.text + L"\r\n").stored.fileSize, c.want);
    }
}

TEST_F(CiFileArgCmpsTest, SaveWritesEveryKeyInOrderAndAReloadGivesTheSameValues) {
    CiFileArgCmps args = LoadFrom(L"");
    args.SetFormat(L"png");
    args.SetRatioSize(0.29);
    args.SetFileSize(4293918720u);
    // Set on the stored copy alone, with the working mode still 0, so finding mode=1 in the file
    // shows that Save writes the stored value.
    args.stored.mode = 1;
    EXPECT_TRUE(args.Save());
    const std::string text = FileText();
    // Each search starts at the previous hit, so a key written out of order is not found and the
    // test stops there.
    size_t at = 0;
    for (const char* key : {"dir=", "outputType=0", "format=png", "mode=1", "fast_quality=0", "ratio_quality=30",
                            "ratio_size=29", "pixel_width=100", "pixel_height=100", "filesize=4293918720"}) {
        SCOPED_TRACE(key);
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    // The empty body leaves the saved file alone, so this loads what Save has just written.
    CiFileArgCmps again = LoadFrom(L"");
    EXPECT_EQ(RatioPercent(again.stored.ratioSize), 29);
    EXPECT_EQ(again.stored.fileSize, 4293918720u);
    // Without SetFile there is no path to write to, and Save reports false.
    CiFileArgCmps unbound;
    EXPECT_FALSE(unbound.Save());
}

TEST_F(CiFileArgCmpsTest, SettersReportAnUnchangedValueAndMirrorChangesIntoStored) {
    CiFileArgCmps args = LoadFrom(L"");
    // A setter returns 1 when the value is already there and 0 when it changes; 100 is the default
    // width.
    EXPECT_EQ(args.SetPixelWidth(100), 1);
    // Ratios are compared as whole percents: 1.004 rounds to 100, the same as 1.0, so the working
    // value is not replaced.
    EXPECT_EQ(args.SetRatioSize(1.004), 1);
    EXPECT_EQ(args.working.ratioSize, 1.0);
    EXPECT_EQ(args.SetRatioSize(0.29), 0);
    EXPECT_EQ(args.SetPixelHeight(480), 0);
    EXPECT_EQ(args.SetFileSize(4096u), 0);
    EXPECT_EQ(args.SetFormat(L"JPEG"), 0);
    EXPECT_EQ(args.stored.pixelHeight, 480);
    EXPECT_EQ(args.stored.ratioSize, 0.29);
    EXPECT_EQ(args.stored.fileSize, 4096u);
    EXPECT_EQ(args.stored.formatName.str(), L"JPG");
    EXPECT_EQ(args.stored.formatExt.str(), L"jpg");
}

TEST_F(CiFileArgCmpsTest, OutputFormatNamesMapToTableEntries) {
    const struct {
        const wchar_t* name;
        int id;
        const wchar_t* ext;
        const wchar_t* NAME;
        int readable;
    } kCases[] = {
        {L"bmp", 6, L"bmp", L"BMP", 1},
        {L"PNG", 62, L"png", L"PNG", 1},
        {L"jpeg", 32, L"jpg", L"JPG", 1},
        {L"webp", 92, L"jpg", L"JPG", 0},  // texts unchanged from the jpeg before
        {L"KeepFmt", 92, L"keepfmt", L"keepfmt", 1},
    };
    // One object goes through all the rows, so their order matters: an unknown name sets the id to
    // 92 and readable to 0 but leaves both texts as the row above set them.
    CiImgSettings settings;
    ParseOutputFormat(settings, L"jpg");
    for (const auto& c : kCases) {
        SCOPED_TRACE(ToUtf8(c.name));
        ParseOutputFormat(settings, c.name);
        EXPECT_EQ(settings.formatId, c.id);
        EXPECT_EQ(settings.formatExt.str(), c.ext);
        EXPECT_EQ(settings.formatName.str(), c.NAME);
        EXPECT_EQ(settings.format.readable, c.readable);
    }
}

TEST_F(CiFileArgCmpsTest, TheSubFolderFollowsTheGlobalSetting) {
    CiFileArgCmps args = LoadFrom(L"dir=/out/\r\noutputType=1\r\n");
    // The flag is flipped after loading and the parameters are built anew for each check, so the
    // folder follows the setting of the moment and not the one at load time.
    GlobalSetting::Instance().doneCreatDir = true;
    EXPECT_EQ(args.MakeConvertParam().GetOutputDir().str(), L"/out/PelloraRODiver");
    GlobalSetting::Instance().doneCreatDir = false;
    EXPECT_EQ(args.MakeConvertParam().GetOutputDir().str(), L"/out/");
}

TEST(CImgPresetsTitlesTest, ModeAndLevelTitles) {
    // The indexes are the numbers the settings file uses: mode 0 is the quick one and 3 the target
    // size, and quick level 1 is the strongest compression, with quality 21 against 49 for level
    // 2.
    const CImgPresets& presets = CImgPresets::Instance();
    EXPECT_EQ(presets.levelTitles.at(1).str(), L"极限压缩");
    EXPECT_EQ(presets.levelTitles.at(2).str(), L"保证画质");
    EXPECT_EQ(presets.modeTitles.at(0).str(), L"快速压缩");
    EXPECT_EQ(presets.modeTitles.at(1).str(), L"按比例压缩");
    EXPECT_EQ(presets.modeTitles.at(2).str(), L"指定像素(报考专用)");
    EXPECT_EQ(presets.modeTitles.at(3).str(), L"指定大小(报考专用)");
    EXPECT_EQ(presets.levelTitles.size(), 3u);
}

}  // namespace
