#include "StartOutputFolder.h"

#include <gtest/gtest.h>

#include <vector>

#include "GlobalSetting.h"
#include "MainWindowHandle.h"
#include "TestWindow.h"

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

}  // namespace
