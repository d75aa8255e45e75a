/*
 * Checks how many conversion workers are started, which paths count as images by extension, and
 * how the two dialogs for adding images or a folder hand back their result. The worker rule is
 * called without a manager. The other tests build a manager in a scoped data home and answer its
 * dialogs from a script, so the scripted paths must come out in the caller's vector and the
 * dialog's filters and options can be read back from the script.
 */
#include "CImgTaskManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptedFileDialog.h"
#include "TempDir.h"

namespace {

TEST(CImgTaskManagerTest, HalfTheHardwareThreadsWorkAtLeastOne) {
    const struct {
        unsigned hardware;
        int workers;
    } kCases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {12, 6}, {16, 8}};
    // Half is rounded down and then raised to one: 3 threads give 1 and 12 give 6, while 0 and 1
    // would otherwise leave no worker at all.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hardware);
        EXPECT_EQ(CImgTaskManager::WorkerCountFor(c.hardware), c.workers);
    }
}

class CImgTaskManagerFolderTest : public ::testing::Test {
protected:
    // Built before the test body runs, so it is in place when the manager makes its module folder.
    testing_support::ScopedDataHome m_home;
};

TEST_F(CImgTaskManagerFolderTest, ReadableExtensionsAreTheLastDotsTextLowerCased) {
    CImgTaskManager manager(2);
    const struct {
        const wchar_t* path;
        bool readable;
    } kCases[] = {
        {L"/p/photo.JPG", true},     {L"/p/photo.jpeg", true}, {L"/p/scan.TIFF", true}, {L"/p/x.png64", true},
        {L"/p/report.brf", false},   {L"/p/noext", false},     {L"/p.d/readme", false}, {L"/p/a.", false},
    };
    // In "/p.d/readme" the dot belongs to a folder name and in "/p/a." nothing follows it, so both
    // count as having no extension. "png64" must match as a whole.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(manager.IsReadableExtension(c.path), c.readable);
    }
    // The module folder is made with the manager.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(GetImgCompressIniPath().str()).parent_path()));
}

TEST_F(CImgTaskManagerFolderTest, TheAddDialogsOfferTheImageFiltersAndReturnWhatWasChosen) {
    CImgTaskManager manager(2);
    const std::wstring pattern = manager.AllSupportPattern();
    EXPECT_EQ(pattern,
              L"*.aai;*.art;*.arw;*.avs;*.bmp;*.bpg;*.cals;*.cin;*.cr2;*.crw;*.cur;*.dcx;*.dds;*.dib;*.dng;*.dpx;"
              L"*.emf;*.exr;*.fax;*.fits;*.flif;*.gif;*.hdr;*.heic;*.hrz;*.ico;*.j2c;*.j2k;*.jng;*.jp2;*.jpeg;*.jpg;"
              L"*.mat;*.miff;*.mng;*.mpc;*.mrw;*.mtv;*.orf;*.otb;*.pam;*.pbm;*.pcd;*.pcds;*.pcx;*.pef;*.pes;*.pfa;"
              L"*.pfb;*.pgm;*.pict;*.pix;*.png;*.png24;*.png32;*.png48;*.png64;*.png8;*.pnm;*.ppm;*.psb;*.psd;"
              L"*.ptif;*.pwp;*.rla;*.sct;*.sgi;*.sun;*.svg;*.tga;*.tif;*.tiff;*.tim;*.vicar;*.viff;*.wbmp;*.webp;"
              L"*.wmf;*.wpg;*.xbm;*.xcf;*.xpm;");

    testing_support::ScopedScriptedFileDialog dialog;
    dialog.script().paths = {L"/in/a.png", L"/in/b.jpg"};
    std::vector<std::wstring> out;
    EXPECT_TRUE(manager.ShowAddImagesDialog(nullptr, out));
    EXPECT_EQ(out, dialog.script().paths);
    ASSERT_EQ(dialog.script().fileTypes.size(), 3u);
    EXPECT_EQ(dialog.script().fileTypes[0], std::make_pair(std::wstring(L"All Support"), pattern));
    EXPECT_EQ(dialog.script().fileTypes[1].second, L"*.jpg;*.jpeg");
    EXPECT_EQ(dialog.script().fileTypes[2].second, L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64");
    EXPECT_TRUE(dialog.script().options & FOS_ALLOWMULTISELECT);

    dialog.script().cancel = true;
    std::vector<std::wstring> none;
    // A cancelled dialog returns false and adds nothing to the vector, which is why the same
    // vector can serve both calls.
    EXPECT_FALSE(manager.ShowAddImagesDialog(nullptr, none));
    EXPECT_FALSE(manager.ShowAddImageFolderDialog(nullptr, none));
    EXPECT_TRUE(none.empty());
    dialog.script().cancel = false;
    dialog.script().paths = {L"/in/folder"};
    EXPECT_TRUE(manager.ShowAddImageFolderDialog(nullptr, none));
    EXPECT_TRUE(dialog.script().options & FOS_PICKFOLDERS);
}

}  // namespace
