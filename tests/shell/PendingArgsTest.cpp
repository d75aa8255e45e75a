/*
 * Follows a launch with a page word and a list file name through both of its halves. `Run` takes
 * the window's half, which raises the window and either posts the list for a page or deletes it;
 * `Expand` takes the loading half, which reads the list, sorts its names into paths to load and
 * refused ones, and deletes it. Between them lies the question whether the current page may be
 * left: its agreement is kept in the registry's `confirmedSwitchId` until a switch uses it or it
 * is cleared.
 */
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

// The newline closes the entry, so a list of several names is built by joining the results.
std::string Line(const std::wstring& path) { return shell_testing::ListFileLine(path) + "\n"; }

// A registry of recording pages without a main window, and the actions the processing took.
class PendingArgsTest : public ::testing::Test {
protected:
    PendingArgsTest()
        : registry(nullptr, [this](int id, SDlgMain*, SOUI::SCtrlPart*) {
              auto* page = new RecordingModule(id, nullptr, nullptr);
              // The map owns the page and the registry gets the bare pointer; making the same id
              // again would destroy the earlier page.
              pages[id].reset(page);
              return page;
          }) {
        actions.raiseWindow = [this] { ++raised; };
        actions.postList = [this](const std::wstring& folder, const std::wstring& name, int id) {
            posted.push_back({folder, name, id});
            // Noted at the moment of posting, because a look at the folder after `Run` could not
            // tell what the receiver of the post would have found.
            listThereWhenPosted.push_back(ListExists());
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
        ProcessLaunchArguments(arguments, m_temp.Wide(true), actions);
    }
    // The loading thread's side: the list's files and what was refused.
    bool Expand(std::vector<std::wstring>& paths, FailureMap& refused, const FoundPathWatch& goOn = {}) {
        // With the default empty `goOn` nothing stops the reading, so the whole list is expanded.
        return ExpandListFile(m_temp.Wide(true), L"list.txt", paths, refused, goOn);
    }
    bool ListExists() const { return fs::exists(m_temp.path() / "list.txt"); }

    struct Posted {
        std::wstring folder;
        std::wstring name;
        int id;
    };
    // Declared before `registry`, so the pages are built before it and destroyed after it, and its
    // pointers to them stay good for its whole life.
    std::map<int, std::unique_ptr<RecordingModule>> pages;
    CModuleRegistry registry;
    PendingArgsActions actions;
    int raised = 0;
    std::vector<Posted> posted;
    std::vector<bool> listThereWhenPosted;
    testing_support::TempDir m_temp;
    // Has to stand before `three`, whose initializer already writes files into this folder.
    testing_support::TempDir m_files;
    // Listed files that exist: names of nothing would be refused by the load.
    const std::vector<std::wstring> three = MakeFiles({"a.pdf", "b.pdf", "c.pdf"});
};

// The window's thread only raises and posts: the list is left for the loading thread to read,
// and one whose word names no page is deleted unread.
TEST_F(PendingArgsTest, TheListIsPostedForTheNamedPageUnread) {
    const struct {
        const char* name;
        const wchar_t* word;
        int postedId;  // 0: nothing posted
    } kRows[] = {
        {"PDF compression", L"compresspdf", 4},
        {"images to PDF", L"image2pdf", 10},
        {"a word in other letter case names no page", L"CompressPdf", 0},
        {"an unknown word", L"compress", 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        raised = 0;
        posted.clear();
        listThereWhenPosted.clear();
        // Written anew for each row, since a row with an unknown word ends with the list deleted.
        WriteList(Line(three[0]));
        Run({row.word, L"list.txt"});
        EXPECT_EQ(raised, 1);
        if (row.postedId == 0) {
            EXPECT_TRUE(posted.empty());
            EXPECT_FALSE(ListExists());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].folder, m_temp.Wide(true));
        EXPECT_EQ(posted[0].name, L"list.txt");
        EXPECT_EQ(posted[0].id, row.postedId);
        EXPECT_EQ(listThereWhenPosted, std::vector<bool>{true});
        EXPECT_TRUE(ListExists());
    }
}

TEST_F(PendingArgsTest, LeavingTheCurrentPageAsksItOnlyWhenAnotherIsNamed) {
    const struct {
        const char* name;
        int current;
        int target;
        bool agree;
        bool asked;
        bool leaves;
    } kRows[] = {
        {"from home", 0, 4, true, false, true},
        {"already on the page", 4, 4, true, false, true},
        {"another page agrees", 1, 4, true, true, true},
        {"another page refuses", 1, 4, false, true, false},
        {"images to PDF", 9, 10, true, true, true},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // The row before may have left a page that refuses, and the switch below would then fail:
        // after "another page refuses" page 1 is current and says no, while the next row has to
        // get to page 9.
        for (auto& [id, page] : pages) page->confirmAnswer = true;
        ASSERT_TRUE(registry.SwitchTo(row.current));
        for (auto& [id, page] : pages) {
            // Forgets the questions that the switch above may have caused, so that only those of
            // `LeaveCurrentPageFor` are counted.
            page->confirmTitles.clear();
            page->confirmAnswer = row.agree;
        }
        EXPECT_EQ(LeaveCurrentPageFor(&registry, row.target), row.leaves);
        if (row.current != 0) {
            const auto& titles = pages.at(row.current)->confirmTitles;
            EXPECT_EQ(titles.size(), row.asked ? 1u : 0u);
            if (row.asked && !titles.empty()) {
                EXPECT_EQ(titles[0], CModuleRegistry::ModuleTitle(row.target));
            }
        }
        // Only an agreement that was really asked for is remembered: 4 when page 1 agrees to go to
        // 4, but -1 when it refuses, when home is current or when page 4 is already shown.
        EXPECT_EQ(registry.confirmedSwitchId, row.asked && row.leaves ? row.target : -1);
        // The page was never left by the question itself.
        EXPECT_EQ(registry.currentId, row.current);
        // An agreement left standing could let the next row's switch through without its question.
        registry.ClearConfirmedSwitch();
    }
    // Without a registry there is no page to ask, so leaving is allowed.
    EXPECT_TRUE(LeaveCurrentPageFor(nullptr, 4));
}

TEST_F(PendingArgsTest, ThePageThatAgreedIsNotAskedAgainByTheSwitchThatFollows) {
    ASSERT_TRUE(registry.SwitchTo(1));
    ASSERT_TRUE(LeaveCurrentPageFor(&registry, 4));
    ASSERT_EQ(pages.at(1)->confirmTitles.size(), 1u);
    ASSERT_TRUE(registry.SwitchTo(4));
    // Still one title: the switch used the agreement instead of asking page 1 a second time.
    EXPECT_EQ(pages.at(1)->confirmTitles.size(), 1u);
    EXPECT_EQ(registry.currentId, 4);
    // Consumed: the next switch asks as usual.
    ASSERT_TRUE(registry.SwitchTo(1));
    EXPECT_EQ(pages.at(4)->confirmTitles.size(), 1u);
}

TEST_F(PendingArgsTest, AnAgreementNoSwitchUsedIsForgotten) {
    ASSERT_TRUE(registry.SwitchTo(1));
    ASSERT_TRUE(LeaveCurrentPageFor(&registry, 4));
    registry.ClearConfirmedSwitch();
    pages.at(1)->confirmAnswer = false;
    EXPECT_FALSE(registry.SwitchTo(4));
    // One title from `LeaveCurrentPageFor` and one from the refused switch, which had to ask again
    // because the agreement was cleared.
    EXPECT_EQ(pages.at(1)->confirmTitles.size(), 2u);
    // Nor does an agreement for one page let another switch through unasked.
    pages.at(1)->confirmAnswer = true;
    ASSERT_TRUE(LeaveCurrentPageFor(&registry, 4));
    pages.at(1)->confirmAnswer = false;
    EXPECT_FALSE(registry.SwitchTo(9));
    EXPECT_EQ(registry.currentId, 1);
    // The switch to 9 did not match the agreement for 4, yet it used it up: page 1 was asked,
    // refused, and a later switch to 4 would have to ask too.
    EXPECT_EQ(registry.confirmedSwitchId, -1);
}

// On the loading thread the listed names are expanded and checked as a drop's are, name by name
// as the list is read, and the list file goes once read.
TEST_F(PendingArgsTest, ListedNamesAreExpandedAsDropsAre) {
    // The folders end in .pdf as well, so a name's ending alone does not tell a file from a
    // folder. The result keeps the order of the names, which the indexes below rely on.
    const std::vector<std::wstring> made = MakeFiles({"in.pdf/a.pdf", "in.pdf/sub/b.pdf", "empty.pdf/", "ok.pdf"});
    const std::wstring folder = win32::DecodeUtf8((m_files.path() / "in.pdf").string());
    const std::wstring empty = made[2];
    const std::wstring ok = made[3];
    const std::wstring gone = win32::DecodeUtf8((m_files.path() / "gone.pdf").string());
    const struct {
        const char* name;
        std::vector<std::wstring> listed;
        std::vector<std::wstring> paths;  // sorted
        FailureMap refused;
    } kRows[] = {
        {"a file", {ok}, {ok}, {}},
        {"a folder", {folder}, {made[0], made[1]}, {}},
        {"a missing name beside a file", {gone, ok}, {ok}, {{SDlgMain::kReasonUnreadableName, {gone}}}},
        {"only a missing name", {gone}, {}, {{SDlgMain::kReasonUnreadableName, {gone}}}},
        {"an empty folder", {empty}, {}, {{SDlgMain::kReasonNoFileToLoad, {empty}}}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string content;
        for (const std::wstring& path : row.listed) content += Line(path);
        WriteList(content);
        std::vector<std::wstring> paths;
        FailureMap refused;
        // True means the list was read to its end, not that it gave a file: the rows with only a
        // missing name or an empty folder return true with no paths.
        EXPECT_TRUE(Expand(paths, refused));
        // The order in which a folder's files are found is not fixed, so both sides are compared
        // sorted.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, row.paths);
        EXPECT_EQ(refused, row.refused);
        EXPECT_FALSE(ListExists());
    }
}

TEST_F(PendingArgsTest, AStoppedListIsStillDeleted) {
    WriteList(Line(three[0]) + Line(three[1]) + Line(three[2]));
    std::vector<std::wstring> paths;
    FailureMap refused;
    // The watch is asked before a path is taken and says no at b.pdf: a.pdf is kept, b.pdf is not
    // added and c.pdf is never reached.
    EXPECT_FALSE(Expand(paths, refused, [](const std::wstring& path) { return path.find(L"b.pdf") == std::wstring::npos; }));
    EXPECT_EQ(paths, std::vector<std::wstring>{three[0]});
    EXPECT_FALSE(ListExists());
}

TEST_F(PendingArgsTest, FewerThanTwoArgumentsDoNothing) {
    WriteList(Line(three[0]));
    Run({});
    Run({L"compresspdf"});
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(posted.empty());
    // With the name missing the list is neither posted nor deleted, unlike an unknown word with a
    // name, which deletes it.
    EXPECT_TRUE(ListExists());
}

TEST_F(PendingArgsTest, ANameThatIsNoPlainFileNameOnlyRaisesTheWindow) {
    Run({L"compresspdf", L"../list.txt"});
    Run({L"compress", L"sub/list.txt"});
    // Both runs count, whether the word names a page or not; a name with a folder part is never
    // posted.
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(posted.empty());
}

TEST_F(PendingArgsTest, TooLongPathsAndThreeDuplicatesAreRefused) {
    testing_support::TempDir files;
    const std::wstring base = files.Wide(true);
    // Fills the path up to exactly 201 characters, folder included; this needs a temporary folder
    // shorter than that, as the subtraction is unsigned.
    const std::wstring longPath = base + std::wstring(201 - base.size(), L'x');
    // The file really exists, so its refusal comes from the length and not from a missing name.
    // `WriteFile` takes a name within the folder, hence the base is cut off.
    files.WriteFile(win32::EncodeUtf8(longPath.substr(base.size())), "x");
    const struct {
        const char* name;
        std::string content;
        size_t tooLong;
        size_t duplicates;
    } kRows[] = {
        {"one too long", Line(three[0]) + Line(longPath), 1, 0},
        {"two duplicates go unreported", Line(three[0]) + Line(three[0]) + Line(three[0]), 0, 0},
        {"three duplicates", Line(three[0]) + Line(three[0]) + Line(three[0]) + Line(three[0]), 0, 3},
    };
    // The first listing of a path is no duplicate: three lines make two, which are dropped
    // silently, and four lines make three, which are all reported.
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        WriteList(row.content);
        std::vector<std::wstring> paths;
        FailureMap refused;
        EXPECT_TRUE(Expand(paths, refused));
        // A reason without refusals has no entry, and `at` would throw for it, so it is looked up
        // by `count` first.
        EXPECT_EQ(refused.count(kReasonUnsupported) ? refused.at(kReasonUnsupported).size() : 0u, row.tooLong);
        EXPECT_EQ(refused.count(kReasonDuplicate) ? refused.at(kReasonDuplicate).size() : 0u, row.duplicates);
        // The good paths still go.
        EXPECT_EQ(paths, std::vector<std::wstring>{three[0]});
    }
}

}  // namespace
