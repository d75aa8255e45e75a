#include "PendingArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "CBase64Ex.h"
#include "CModuleRegistry.h"
#include "ListFile.h"
#include "ListFileLine.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::RecordingModule;

std::string Line(const std::wstring& path) { return shell_testing::ListFileLine(path) + "\n"; }

// A registry of recording pages without a main window, and the actions the processing took.
class PendingArgsTest : public ::testing::Test {
protected:
    PendingArgsTest()
        : registry(nullptr, [this](int id, SDlgMain*, SOUI::SCtrlPart*) {
              auto* page = new RecordingModule(id, nullptr, nullptr);
              pages[id].reset(page);
              return page;
          }) {
        actions.raiseWindow = [this] { ++raised; };
        actions.showFailures = [this](const FailureMap& f) { shown.push_back(f); };
        actions.postLoad = [this](std::vector<std::wstring>* paths, std::vector<std::wstring> unreadable, int id) {
            posted.emplace_back(id, *paths);
            refused.push_back(std::move(unreadable));
            delete paths;
        };
    }
    // Files made under m_files, by their full paths; a name ending in '/' makes a folder.
    std::vector<std::wstring> MakeFiles(const std::vector<std::string>& names) {
        std::vector<std::wstring> paths;
        for (const std::string& name : names) {
            const fs::path path = m_files.path() / name;
            if (name.back() == '/') {
                fs::create_directories(path);
            } else {
                fs::create_directories(path.parent_path());
                std::ofstream(path) << "x";
            }
            paths.push_back(win32::DecodeUtf8(path.string()));
        }
        return paths;
    }
    void WriteList(const std::string& content) { m_temp.WriteFile("list.txt", content); }
    void Run(const std::vector<std::wstring>& arguments) {
        ProcessLaunchArguments(arguments, m_temp.Wide(true), &registry, actions);
    }
    bool ListExists() const { return fs::exists(m_temp.path() / "list.txt"); }

    std::map<int, std::unique_ptr<RecordingModule>> pages;
    CModuleRegistry registry;
    PendingArgsActions actions;
    int raised = 0;
    std::vector<FailureMap> shown;
    std::vector<std::pair<int, std::vector<std::wstring>>> posted;
    std::vector<std::vector<std::wstring>> refused;  // the names refused before each post
    testing_support::TempDir m_temp;
    testing_support::TempDir m_files;
    // Listed files that exist: names of nothing would be refused before the load.
    const std::vector<std::wstring> three = MakeFiles({"a.pdf", "b.pdf", "c.pdf"});
};

TEST_F(PendingArgsTest, LoadsIntoTheNamedPageAskingTheCurrentOneOnlyWhenItIsLeft) {
    const struct {
        const char* name;
        int current;
        const wchar_t* word;
        bool agree;
        bool asked;
        int postedId;  // 0: nothing posted
    } kRows[] = {
        {"from home", 0, L"compresspdf", true, false, 4},
        {"already on the page", 4, L"compresspdf", true, false, 4},
        {"another page agrees", 1, L"compresspdf", true, true, 4},
        {"another page refuses", 1, L"compresspdf", false, true, 0},
        {"a word in other letter case names no page", 1, L"CompressPdf", true, false, 0},
        {"an unknown word", 2, L"compress", true, false, 0},
        {"images to PDF", 9, L"image2pdf", true, true, 10},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        for (auto& [id, page] : pages) page->confirmAnswer = true;
        ASSERT_TRUE(registry.SwitchTo(row.current));
        for (auto& [id, page] : pages) {
            page->confirmTitles.clear();
            page->confirmAnswer = row.agree;
        }
        raised = 0;
        posted.clear();
        WriteList(Line(three[0]) + Line(three[1]) + Line(three[2]));
        Run({row.word, L"list.txt"});
        EXPECT_EQ(raised, 1);
        EXPECT_FALSE(ListExists());
        const int target = ModuleIdForCommandWord(row.word);
        if (row.current != 0) {
            const auto& titles = pages.at(row.current)->confirmTitles;
            EXPECT_EQ(titles.size(), row.asked ? 1u : 0u);
            if (row.asked && !titles.empty()) {
                EXPECT_EQ(titles[0], CModuleRegistry::ModuleTitle(target));
            }
        }
        if (row.postedId == 0) {
            EXPECT_TRUE(posted.empty());
            EXPECT_EQ(registry.confirmedSwitchId, -1);
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].first, row.postedId);
            EXPECT_EQ(posted[0].second, three);
            EXPECT_EQ(registry.confirmedSwitchId, row.asked ? row.postedId : -1);
        }
        // The page was never left by the processing itself.
        EXPECT_EQ(registry.currentId, row.current);
        registry.ClearConfirmedSwitch();
    }
}

TEST_F(PendingArgsTest, ThePageThatAgreedIsNotAskedAgainByTheSwitchThatFollows) {
    ASSERT_TRUE(registry.SwitchTo(1));
    WriteList(Line(three[0]));
    Run({L"compresspdf", L"list.txt"});
    ASSERT_EQ(pages.at(1)->confirmTitles.size(), 1u);
    ASSERT_TRUE(registry.SwitchTo(4));
    EXPECT_EQ(pages.at(1)->confirmTitles.size(), 1u);
    EXPECT_EQ(registry.currentId, 4);
    // Consumed: the next switch asks as usual.
    ASSERT_TRUE(registry.SwitchTo(1));
    EXPECT_EQ(pages.at(4)->confirmTitles.size(), 1u);
}

TEST_F(PendingArgsTest, AnAgreementNoSwitchUsedIsForgotten) {
    ASSERT_TRUE(registry.SwitchTo(1));
    WriteList(Line(three[0]));
    Run({L"compresspdf", L"list.txt"});
    registry.ClearConfirmedSwitch();
    pages.at(1)->confirmAnswer = false;
    EXPECT_FALSE(registry.SwitchTo(4));
    EXPECT_EQ(pages.at(1)->confirmTitles.size(), 2u);
    // Nor does an agreement for one page let another switch through unasked.
    WriteList(Line(three[0]));
    pages.at(1)->confirmAnswer = true;
    Run({L"compresspdf", L"list.txt"});
    pages.at(1)->confirmAnswer = false;
    EXPECT_FALSE(registry.SwitchTo(9));
    EXPECT_EQ(registry.currentId, 1);
    EXPECT_EQ(registry.confirmedSwitchId, -1);
}

// Listed names go to the load as they are, for the loading thread to expand and check as it does
// a drop's; the current page is asked to let go only when some name may give a file.
TEST_F(PendingArgsTest, ListedNamesArePostedForTheLoaderToExpand) {
    const std::vector<std::wstring> made = MakeFiles({"in.pdf/a.pdf", "in.pdf/sub/b.pdf", "empty.pdf/", "ok.pdf"});
    const std::wstring folder = win32::DecodeUtf8((m_files.path() / "in.pdf").string());
    const std::wstring empty = made[2];
    const std::wstring ok = made[3];
    const std::wstring gone = win32::DecodeUtf8((m_files.path() / "gone.pdf").string());
    const struct {
        const char* name;
        std::vector<std::wstring> listed;
        bool asked;  // the current page is asked to let go
    } kRows[] = {
        {"a file", {ok}, true},
        {"a folder", {folder}, true},
        {"a missing name beside a file", {gone, ok}, true},
        // Posted all the same, so the user hears why nothing came.
        {"only a missing name", {gone}, false},
        {"an empty folder", {empty}, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(registry.SwitchTo(1));
        pages.at(1)->confirmTitles.clear();
        posted.clear();
        refused.clear();
        std::string content;
        for (const std::wstring& path : row.listed) content += Line(path);
        WriteList(content);
        Run({L"compresspdf", L"list.txt"});
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].first, 4);
        EXPECT_EQ(posted[0].second, row.listed);
        EXPECT_TRUE(refused[0].empty());
        EXPECT_EQ(pages.at(1)->confirmTitles.size(), row.asked ? 1u : 0u);
        registry.ClearConfirmedSwitch();
    }
}

TEST_F(PendingArgsTest, FewerThanTwoArgumentsDoNothing) {
    WriteList(Line(three[0]));
    Run({});
    Run({L"compresspdf"});
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(ListExists());
}

TEST_F(PendingArgsTest, AMissingListFileOnlyRaisesTheWindow) {
    Run({L"compresspdf", L"list.txt"});
    Run({L"compresspdf", L"../list.txt"});
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(PendingArgsTest, TooLongPathsAndThreeDuplicatesAreReported) {
    testing_support::TempDir files;
    const std::wstring base = files.Wide(true);
    const std::wstring longPath = base + std::wstring(201 - base.size(), L'x');
    files.WriteFile(win32::EncodeUtf8(longPath.substr(base.size())), "x");
    const struct {
        const char* name;
        std::string content;
        size_t tooLong;
        size_t duplicates;
        bool reported;
    } kRows[] = {
        {"one too long", Line(three[0]) + Line(longPath), 1, 0, true},
        {"two duplicates go unreported", Line(three[0]) + Line(three[0]) + Line(three[0]), 0, 2, false},
        {"three duplicates", Line(three[0]) + Line(three[0]) + Line(three[0]) + Line(three[0]), 0, 3, true},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        shown.clear();
        posted.clear();
        WriteList(row.content);
        Run({L"compresspdf", L"list.txt"});
        ASSERT_EQ(shown.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            const FailureMap& f = shown[0];
            EXPECT_EQ(f.count(kReasonUnsupported) ? f.at(kReasonUnsupported).size() : 0u, row.tooLong);
            EXPECT_EQ(f.count(kReasonDuplicate) ? f.at(kReasonDuplicate).size() : 0u, row.duplicates);
        }
        // The good paths still go.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].second, std::vector<std::wstring>{three[0]});
    }
}

}  // namespace
