#include "StartOutputFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "GlobalSetting.h"
#include "MainWindowHandle.h"
#include "TempDir.h"
#include "TestWindow.h"
#include "TextConvert.h"

namespace {

class StartOutputFolderTest : public ::testing::Test {
protected:
    StartOutputFolderTest() {
        GlobalSetting::ResetForTesting();
        SetMainWindowHandle(m_window.Handle());
    }
    ~StartOutputFolderTest() override {
        SetMainWindowHandle(nullptr);
        GlobalSetting::Instance().doneCreatDir = false;
    }
    // The 1232s waiting in the queue, by wParam.
    std::vector<WPARAM> TakeNotices() {
        std::vector<WPARAM> notices;
        MSG msg{};
        while (PeekMessageW(&msg, m_window.Handle(), 1232, 1232, PM_REMOVE)) notices.push_back(msg.wParam);
        return notices;
    }
    // A check that records what it was asked and answers `answer`.
    OutputFolderCheck Answer(std::wstring answer) {
        return [this, answer](const std::wstring& folder) {
            asked.push_back(folder);
            return answer;
        };
    }

    testing_support::TestWindow m_window;
    std::vector<std::wstring> asked;
};

TEST_F(StartOutputFolderTest, NextToTheSourcesNothingIsCheckedOrAnnounced) {
    std::wstring dir = L"/out/";
    EXPECT_TRUE(PrepareStartOutputFolder(dir, 0, Answer(L"")));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(dir, L"/out/");
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(StartOutputFolderTest, AFolderTheCheckKeepsStaysAsConfigured) {
    std::wstring dir = L"/out/";
    EXPECT_TRUE(PrepareStartOutputFolder(dir, 1, Answer(L"/out")));
    EXPECT_EQ(asked, std::vector<std::wstring>{L"/out"});
    EXPECT_EQ(dir, L"/out/");
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(StartOutputFolderTest, ARefusalAbandonsTheStartAndKeepsTheFolder) {
    std::wstring dir = L"/out/";
    EXPECT_FALSE(PrepareStartOutputFolder(dir, 1, Answer(L"")));
    EXPECT_EQ(dir, L"/out/");
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(StartOutputFolderTest, ARecommendedFolderReplacesTheConfiguredOneAndIsAnnounced) {
    std::wstring dir = L"/out/";
    EXPECT_TRUE(PrepareStartOutputFolder(dir, 1, Answer(L"/big/PelloraRODiver")));
    EXPECT_EQ(dir, L"/big/PelloraRODiver/");
    EXPECT_EQ(TakeNotices(), std::vector<WPARAM>{0});
}

TEST_F(StartOutputFolderTest, WithTheProductSubFolderTheCheckSeesItAndTheSettingKeepsTheParent) {
    GlobalSetting::Instance().doneCreatDir = true;
    std::wstring dir = L"/out/";
    EXPECT_TRUE(PrepareStartOutputFolder(dir, 1, Answer(L"/out/PelloraRODiver")));
    EXPECT_EQ(asked, std::vector<std::wstring>{L"/out/PelloraRODiver"});
    EXPECT_EQ(dir, L"/out/");
    EXPECT_TRUE(TakeNotices().empty());

    EXPECT_TRUE(PrepareStartOutputFolder(dir, 1, Answer(L"/big/PelloraRODiver/PelloraRODiver")));
    EXPECT_EQ(dir, L"/big/PelloraRODiver/");
    EXPECT_EQ(TakeNotices(), std::vector<WPARAM>{1});
}

// The check makes the product sub-folder before it asks about the space left. When the run does
// not start there (the question closed, or the recommended folder taken) a sub-folder it made
// and nobody filled goes again; one that was there before, or holds something, stays, and one
// the run starts in stays for the run.
TEST_F(StartOutputFolderTest, ASubFolderTheCheckMadeGoesWhenTheRunDoesNotStartInIt) {
    namespace fs = std::filesystem;
    GlobalSetting::Instance().doneCreatDir = true;
    testing_support::TempDir out;
    const fs::path sub = out.path() / "PelloraRODiver";
    const struct {
        const char* what;
        bool existed;
        bool filled;
        int answer;  // 0 declined, 1 the recommended folder, 2 the folder itself
        bool stays;
    } kCases[] = {
        {"declined", false, false, 0, false},
        {"recommended folder taken", false, false, 1, false},
        {"declined, there before", true, false, 0, true},
        {"declined, something put in it", false, true, 0, true},
        {"kept", false, false, 2, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sub);
        if (c.existed) fs::create_directory(sub);
        const std::wstring requested = FromUtf8(sub.string());
        std::wstring dir = out.Wide(true);
        const OutputFolderCheck check = [&](const std::wstring& folder) {
            EXPECT_EQ(folder, requested);
            fs::create_directories(sub);  // as the check probes it
            if (c.filled) std::ofstream(sub / "mine.txt") << "x";
            return c.answer == 0 ? std::wstring() : c.answer == 1 ? std::wstring(L"/big/PelloraRODiver/PelloraRODiver") : folder;
        };
        EXPECT_EQ(PrepareStartOutputFolder(dir, 1, check), c.answer != 0);
        EXPECT_EQ(fs::exists(sub), c.stays);
        TakeNotices();
    }
}

}  // namespace
