/*
 * Runs CheckOutputDirectory through its decisions: whether the folder can be written, whether its
 * volume has the required free space, which drive's product folder to propose, and what the user's
 * answer leads to. The drives and their free space are invented through the OutputDiskQueries
 * callbacks, while the folders are real ones below a temporary root. A modal hook plays the user:
 * it records the texts of each box in prompts and returns the next entry of answers, so a test
 * fills answers and clears prompts before it calls the check. Further tests kill a forked child in
 * the middle of the check, and call the questions directly.
 */
#include "OutputDirectoryCheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CDlgModalStack.h"
#include "GlobalUiResources.h"
#include "KillAtStep.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SHostDialog.h"
#include "ProcessScratch.h"
#include "SUIShareCustom.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The factor is 64 bits wide because the tables go up to 51200 * kMiB, which is 50 GiB and does
// not fit into 32 bits.
constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kPdfFloor = 100 * kMiB;
constexpr uint64_t kVideoFloor = 1024 * kMiB;
constexpr const wchar_t* kName = L"PelloraRODiver";

// First lines of the four questions.
constexpr const wchar_t* kUnwritable = L"当前路径下无法创建文件，推荐导出至";
constexpr const wchar_t* kLowWith = L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至";
// This stops in mid-sentence because the question without a proposal spreads its sentence over two
// paragraphs; the second one is compared in the last test.
constexpr const wchar_t* kLowWithout = L"输出目录剩余空间不足，继续处理可能导";
constexpr const wchar_t* kRefused = L"当前路径下无法创建文件，请更换输出目录";

// One message box as the user saw it: its paragraphs, then its two button texts.
using Prompt = std::vector<std::wstring>;

std::wstring W(const fs::path& p) { return p.wstring(); }

// A fake mount point under the test's folder.
struct Drive {
    // Folder name below mnt/ of the test's root; the check gets the full path with a trailing
    // separator.
    const char* name;
    uint64_t freeBytes;
    bool productBlocked = false;  // a file named like the product folder stands on it
};

// The members are public because the lambdas in the case tables reach them through a reference to
// this class, which protected access would not allow from a derived test.
class OutputDirectoryCheckTest : public ::testing::Test {
public:
    OutputDirectoryCheckTest() {
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        // Takes the place of showing the box: the value returned here becomes the dialog's result.
        SOUI::SHostDialog::SetModalHook([this](SOUI::SHostDialog* dlg, const SOUI::SStringW&) -> std::optional<INT_PTR> {
            Prompt seen;
            const SOUI::SWindow* tip = dlg->FindChildByName(L"wnd_tip");
            // Children are counted from 1. A box without wnd_tip simply adds no paragraphs.
            for (int i = 1; tip != nullptr && i <= tip->GetChildrenCount(); ++i)
                seen.push_back(tip->GetChild(i)->GetWindowText().str());
            for (const wchar_t* button : {L"btn_ok", L"btn_no"}) {
                const SOUI::SWindow* b = dlg->FindChildByName(button);
                // A missing or hidden button is recorded as an empty text, so each Prompt ends in
                // exactly two button entries, btn_ok first.
                seen.push_back(b != nullptr && b->IsVisible() ? b->GetWindowText().str() : L"");
            }
            prompts.push_back(seen);
            // With no answer prepared the box counts as closed, which is 8 in the tables below. An
            // unexpected question therefore ends at once and still shows up in prompts.
            if (answers.empty()) return 8;
            const INT_PTR answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~OutputDirectoryCheckTest() override {
        // The hook holds a pointer to this fixture, so it has to go before the fixture does.
        SOUI::SHostDialog::SetModalHook(nullptr);
        CDlgModalStack::ResetForTesting();
        SOUI::ReleaseGlobalUiResources(m_resources);
    }

    // Makes the drives and answers free space for them; every other path is on a volume
    // with `otherFree` bytes.
    OutputDiskQueries Disks(const std::vector<Drive>& drives, uint64_t otherFree) {
        std::vector<std::pair<std::wstring, uint64_t>> roots;
        for (const Drive& d : drives) {
            const fs::path root = m_root.path() / "mnt" / d.name;
            fs::create_directories(root);
            if (d.productBlocked) m_root.WriteFile(std::string("mnt/") + d.name + "/PelloraRODiver", "x");
            // The trailing separator keeps a drive from matching a neighbour whose name merely
            // starts the same, as mnt/c would match mnt/cd.
            roots.emplace_back(W(root) + L"/", d.freeBytes);
        }
        OutputDiskQueries disks;
        // Both callbacks copy roots, since they are called after this method has returned.
        disks.fixedDrives = [roots] {
            std::vector<std::wstring> out;
            for (const auto& r : roots) out.push_back(r.first);
            return out;
        };
        disks.freeBytes = [roots, otherFree](const std::wstring& path) {
            for (const auto& r : roots) {
                // The separator is added to the path as well, so that the drive's top matches when
                // it is asked for without one: mnt/e becomes mnt/e/ and then starts with the root.
                if ((path + L"/").rfind(r.first, 0) == 0) return r.second;
            }
            return otherFree;
        };
        return disks;
    }
    std::wstring Check(const std::wstring& folder, uint64_t floor, const OutputDiskQueries& disks) {
        testing_support::LoopWatchdog watchdog;
        return CheckOutputDirectory(folder, floor, kName, &SUIShareCustom::Instance(), disks);
    }
    std::wstring Under(const std::string& relative) const { return W(m_root.path() / relative); }
    // `length` characters of short folder names below "long".
    std::wstring LongPath(size_t length) const {
        // Each added name has 9 characters, so no single name is too long and only the length of
        // the whole path is put to the test. The final cut gives exactly the requested length,
        // provided the test's own folder is shorter than that.
        std::wstring path = Under("long");
        while (path.size() < length) path += L"/abcdefghi";
        return path.substr(0, length);
    }

    // Declared first, so the application exists before the constructor body loads the resources
    // and is still there when the destructor body releases them.
    testing_support::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TempDir m_root;
    std::deque<INT_PTR> answers;
    std::vector<Prompt> prompts;
};

}  // namespace

TEST_F(OutputDirectoryCheckTest, ChoosesTheFolderFromDrivesFreeSpaceAndTheUsersAnswers) {
    // kGiven is the folder exactly as passed in, kReplacement the proposed product folder, and
    // kNothing the empty string that tells the caller not to go on.
    enum Want { kGiven, kReplacement, kNothing };
    // Drives: c 10 GiB and e 50 GiB free unless a row says otherwise.
    const std::vector<Drive> kTwoDrives = {{"c", 10240 * kMiB}, {"e", 51200 * kMiB}};
    const struct Case {
        const char* what;
        // Called in the loop after the old folders are removed, so it can first put a file or
        // folder in place and then return the path to check.
        std::function<std::wstring(const OutputDirectoryCheckTest&)> folder;
        std::vector<Drive> drives;
        // Free bytes of the volume for paths outside the drives; a folder below mnt/ gets the
        // number of its drive instead.
        uint64_t outFree;
        // The check asks when less than this is free: 200 MiB passes the 100 MiB floor and 50 MiB
        // does not, while 500 MiB still falls short of the video floor of 1024 MiB.
        uint64_t floor;
        // 1 is the first button, 2 the second and 8 closing the box. What a button means depends
        // on the question: for low space with a proposal 1 changes the folder and 2 goes on, but
        // without a proposal 1 goes on and 2 cancels.
        std::vector<INT_PTR> answers;
        Want want;
        const char* replacementDrive;    // the drive whose product folder is proposed
        std::vector<const wchar_t*> asked;  // first lines of the questions, in order
    } kCases[] = {
        {"writable with room: unchanged, trailing separator kept",
         [](const auto& t) { fs::create_directories(t.m_root.path() / "out"); return t.Under("out") + L"/"; },
         kTwoDrives, 200 * kMiB, kPdfFloor, {}, kGiven, nullptr, {}},
        {"missing folder: made with its parents",
         [](const auto& t) { return t.Under("new/deeper/out"); }, kTwoDrives, 200 * kMiB, kPdfFloor, {}, kGiven,
         nullptr, {}},
        {"a file in its place, E has most room: take E's folder",
         [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); }, kTwoDrives, 200 * kMiB,
         kPdfFloor, {1}, kReplacement, "e", {kUnwritable}},
        {"a file in its place: cancel", [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); },
         kTwoDrives, 200 * kMiB, kPdfFloor, {2}, kNothing, nullptr, {kUnwritable}},
        {"a file in its place: close", [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); },
         kTwoDrives, 200 * kMiB, kPdfFloor, {8}, kNothing, nullptr, {kUnwritable}},
        {"a file in its place, no drives: told, then refused",
         [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); }, {}, 200 * kMiB, kPdfFloor,
         {1}, kNothing, nullptr, {kRefused}},
        {"a file in its place, E's product name taken by a file: C proposed",
         [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); },
         {{"c", 10240 * kMiB}, {"e", 51200 * kMiB, true}}, 200 * kMiB, kPdfFloor, {1}, kReplacement, "c",
         {kUnwritable}},
        {"a file in its place, no drive can hold the folder: told, refused",
         [](const auto& t) { t.m_root.WriteFile("out", "mine"); return t.Under("out"); },
         {{"e", 51200 * kMiB, true}}, 200 * kMiB, kPdfFloor, {}, kNothing, nullptr, {kRefused}},
        {"50 MiB free: change", [](const auto& t) { return t.Under("out"); }, kTwoDrives, 50 * kMiB, kPdfFloor, {1},
         kReplacement, "e", {kLowWith}},
        {"50 MiB free: go on", [](const auto& t) { return t.Under("out"); }, kTwoDrives, 50 * kMiB, kPdfFloor, {2},
         kGiven, nullptr, {kLowWith}},
        {"50 MiB free: close", [](const auto& t) { return t.Under("out"); }, kTwoDrives, 50 * kMiB, kPdfFloor, {8},
         kNothing, nullptr, {kLowWith}},
        {"video with 500 MiB free: asked too", [](const auto& t) { return t.Under("out"); }, kTwoDrives, 500 * kMiB,
         kVideoFloor, {2}, kGiven, nullptr, {kLowWith}},
        {"full disk, no drives: go on", [](const auto& t) { return t.Under("out"); }, {}, 0, kPdfFloor, {1}, kGiven,
         nullptr, {kLowWithout}},
        {"full disk, no drives: cancel", [](const auto& t) { return t.Under("out"); }, {}, 0, kPdfFloor, {2}, kNothing,
         nullptr, {kLowWithout}},
        {"the proposal is the folder itself, short of room: go on",
         [](const auto& t) { return t.Under("mnt/e/PelloraRODiver"); }, {{"c", 10 * kMiB}, {"e", 50 * kMiB}}, 0,
         kPdfFloor, {1}, kGiven, nullptr, {kLowWithout}},
        {"the proposal is the folder itself, short of room: cancel",
         [](const auto& t) { return t.Under("mnt/e/PelloraRODiver"); }, {{"c", 10 * kMiB}, {"e", 50 * kMiB}}, 0,
         kPdfFloor, {2}, kNothing, nullptr, {kLowWithout}},
        {"a path of 4000 characters: nothing made, E proposed", [](const auto& t) { return t.LongPath(4000); }, kTwoDrives,
         200 * kMiB, kPdfFloor, {1}, kReplacement, "e", {kUnwritable}},
        {"a path of 4000 characters, no drives: told, refused", [](const auto& t) { return t.LongPath(4000); }, {}, 200 * kMiB,
         kPdfFloor, {}, kNothing, nullptr, {kRefused}},
        {"a path of 255 characters has no room for the probe: nothing made",
         [](const auto& t) { return t.LongPath(255); }, {}, 200 * kMiB, kPdfFloor, {}, kNothing, nullptr, {kRefused}},
        {"a relative folder is not written", [](const auto&) { return std::wstring(L"out"); }, {}, 200 * kMiB,
         kPdfFloor, {}, kNothing, nullptr, {kRefused}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A row may have left a file or a folder at out, and either would change what the next row
        // finds. The folder long is not removed here because no row may ever make it.
        fs::remove_all(m_root.path() / "out");
        fs::remove_all(m_root.path() / "new");
        fs::remove_all(m_root.path() / "mnt");
        answers.assign(c.answers.begin(), c.answers.end());
        prompts.clear();
        const OutputDiskQueries disks = Disks(c.drives, c.outFree);
        const std::wstring folder = c.folder(*this);
        const std::wstring got = Check(folder, c.floor, disks);

        // Filled only for rows that end in the replacement, so the checks of the shown proposal
        // further down skip the rows where the user turns it down.
        const std::wstring proposal =
            c.replacementDrive ? Under(std::string("mnt/") + c.replacementDrive + "/PelloraRODiver") : L"";
        switch (c.want) {
            case kGiven: EXPECT_EQ(got, folder); break;
            case kReplacement: EXPECT_EQ(got, proposal); break;
            case kNothing: EXPECT_EQ(got, L""); break;
        }
        // Stops the test on a mismatch, since the loop below uses the same index for both lists.
        // Calling front() is fine because the hook adds two button texts to each box.
        ASSERT_EQ(prompts.size(), c.asked.size());
        for (size_t i = 0; i < prompts.size(); ++i) EXPECT_EQ(prompts[i].front(), c.asked[i]);
        if (!proposal.empty()) {
            ASSERT_GE(prompts[0].size(), 2u);
            EXPECT_EQ(prompts[0][1], proposal);
            // The proposal was only tried: it is made by whoever writes into it.
            EXPECT_FALSE(fs::exists(proposal));
        }
        // A box that only informs uses up an answer as well. Its value does not matter: the
        // refused rows get 1 in one case and the default 8 in others, and all end in kNothing.
        EXPECT_TRUE(answers.empty()) << "questions left unasked";
        // A file in the folder's place is never touched.
        if (fs::is_regular_file(m_root.path() / "out")) {
            EXPECT_EQ(testing_support::TempDir::ReadFile(m_root.path() / "out"), "mine");
        }
        // Nothing is made along a path too long for the names made in it.
        EXPECT_FALSE(fs::exists(m_root.path() / "long"));
        if (c.want == kGiven && !folder.empty() && folder[0] == L'/') {
            // Going on with little space counts as kGiven too, so there the folder must have been
            // made as well.
            EXPECT_TRUE(fs::is_directory(fs::path(folder)));
        }
    }
}

// Drives are considered from the most free space down. On the drive that holds the home, the
// product folder goes below the home, and the file system root never gets one at its top. In the
// second row the root leads with 50 GiB but there is no home, so the drive c with 10 GiB is
// proposed.
TEST_F(OutputDirectoryCheckTest, NoProposalIsAFolderOfTheRootAndTheHomesDriveProposesTheHome) {
    // Drives by root; the output folder's volume has 50 MiB left, so a proposal is asked for.
    const struct Case {
        const char* what;
        std::vector<std::pair<std::string, uint64_t>> drives;  // "/" or a folder below mnt/
        const char* home;                                      // below the test's folder; null: none
        const char* proposal;                                  // below the test's folder; null: none
    } kCases[] = {
        {"the root has most room, the home lies on it", {{"/", 51200 * kMiB}, {"c", 10240 * kMiB}}, "home/u",
         "home/u/PelloraRODiver"},
        {"the root has most room, no home: the next drive", {{"/", 51200 * kMiB}, {"c", 10240 * kMiB}}, nullptr,
         "mnt/c/PelloraRODiver"},
        {"the root alone, no home: nothing to propose", {{"/", 51200 * kMiB}}, nullptr, nullptr},
        {"the home is the root: nothing to propose", {{"/", 51200 * kMiB}}, "/", nullptr},
        {"a home that does not exist is passed over", {{"/", 51200 * kMiB}, {"c", 10240 * kMiB}}, "gone",
         "mnt/c/PelloraRODiver"},
        {"the home on a data drive goes before that drive's top",
         {{"e", 51200 * kMiB}, {"c", 10240 * kMiB}}, "mnt/e/home/u", "mnt/e/home/u/PelloraRODiver"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root.path() / "mnt");
        fs::remove_all(m_root.path() / "home");
        std::vector<std::pair<std::wstring, uint64_t>> roots;
        for (const auto& [name, freeBytes] : c.drives) {
            if (name == "/") {
                // The root is already there and already ends in its separator, so it takes neither
                // a new folder nor an added slash.
                roots.emplace_back(L"/", freeBytes);
                continue;
            }
            fs::create_directories(m_root.path() / "mnt" / name);
            roots.emplace_back(Under("mnt/" + name) + L"/", freeBytes);
        }
        std::wstring home;
        if (c.home != nullptr) home = std::string(c.home) == "/" ? L"/" : Under(c.home);
        // The name gone is left unmade on purpose, since that row needs a home that is missing.
        // This comes after the drives are set up because one home lies on drive e.
        if (c.home != nullptr && std::string(c.home) != "gone" && home != L"/") fs::create_directories(fs::path(home));
        OutputDiskQueries disks;
        disks.fixedDrives = [roots] {
            std::vector<std::wstring> out;
            for (const auto& r : roots) out.push_back(r.first);
            return out;
        };
        const std::wstring out = Under("out");
        disks.freeBytes = [roots, out](const std::wstring& path) -> uint64_t {
            // Tested first, because the output folder also lies below the root and would otherwise
            // not be short of space.
            if (path.rfind(out, 0) == 0) return 50 * kMiB;
            for (const auto& r : roots) {
                // Compares whole paths and not beginnings as Disks does: the root "/" is the
                // beginning of every absolute path and would give its 50 GiB to the other drives
                // too.
                if (r.first == path || r.first == path + L"/") return r.second;
            }
            return 0;
        };
        disks.homeFolder = [home] { return home; };
        // One answer serves both outcomes: 1 accepts the proposal when there is one, and goes on
        // with the given folder when there is none.
        answers = {1};
        prompts.clear();
        const std::wstring got = Check(out, kPdfFloor, disks);
        ASSERT_EQ(prompts.size(), 1u);
        if (c.proposal == nullptr) {
            EXPECT_EQ(prompts[0].front(), kLowWithout);
            EXPECT_EQ(got, out);
            continue;
        }
        const std::wstring proposal = Under(c.proposal);
        EXPECT_EQ(prompts[0].front(), kLowWith);
        ASSERT_GE(prompts[0].size(), 2u);
        EXPECT_EQ(prompts[0][1], proposal);
        EXPECT_EQ(got, proposal);
        EXPECT_FALSE(fs::exists(proposal));
        // Trying a product folder below a missing home must not bring that home into being.
        EXPECT_FALSE(fs::exists(m_root.path() / "gone"));
    }
}

TEST_F(OutputDirectoryCheckTest, TheProbeLeavesTheFolderAsItWas) {
    // Both files are there before the probe, which may neither reuse their names nor leave a name
    // of its own behind.
    m_root.WriteFile("out/test", "keep");
    m_root.WriteFile("out/test.", "keep too");
    const std::wstring folder = Under("out");
    // 200 MiB is above the floor of 100 MiB and the folder can be written, so no question is
    // expected.
    EXPECT_EQ(Check(folder, kPdfFloor, Disks({}, 200 * kMiB)), folder);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root.path() / "out")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"test", "test."}));
    EXPECT_EQ(testing_support::TempDir::ReadFile(m_root.path() / "out/test"), "keep");
    EXPECT_TRUE(prompts.empty());
}

// The check makes the product folder it checks or proposes, and a probe in each folder: a kill
// at any step of making them leaves nothing once the next start has cleaned up. The child has
// no questions to ask, so it goes straight through.
TEST_F(OutputDirectoryCheckTest, AKillWhileTheCheckMakesItsFolderOrProbeLeavesNothingAfterTheNextStart) {
    // Step names as KillAtListingStep takes them. Making a product folder passes these four in
    // this order, and a probe passes "file listed" and then "file named".
    const std::vector<std::string> kFolderSteps = {"hidden folder listed", "hidden folder made", "folder listed",
                                                   "folder named"};
    const struct {
        const char* what;
        const char* folder;
        // 200 MiB lets the chosen folder pass, so the check makes just that folder and one probe.
        // 1 MiB is below the floor, which sends the check on to the drive with 900 MiB, where it
        // makes a product folder and a second probe.
        uint64_t otherFree;
        // The suffixes #1 and #2 pick the first or second time a step is reached, here the probe
        // in out and then the probe in the proposed folder.
        std::vector<std::string> steps;
    } kCases[] = {
        {"the chosen folder's product folder", "out/PelloraRODiver", 200 * kMiB,
         {kFolderSteps[0], kFolderSteps[1], kFolderSteps[2], kFolderSteps[3], "file listed", "file named"}},
        {"a product folder proposed on a roomier drive", "out", 1 * kMiB,
         {"file listed#1", "file named#1", kFolderSteps[0], kFolderSteps[1], kFolderSteps[2], kFolderSteps[3],
          "file listed#2", "file named#2"}},
    };
    // A folder of its own, outside m_root, so that nothing kept in the cache appears in the
    // listing of what is left.
    const testing_support::TempDir cache;
    const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    for (const auto& c : kCases) {
        for (const std::string& step : c.steps) {
            SCOPED_TRACE(std::string(c.what) + ", killed once " + step);
            fs::remove_all(m_root.path() / "mnt");
            fs::remove_all(m_root.path() / "out");
            fs::create_directory(m_root.path() / "out");
            // Made before the fork, so mnt/big belongs to the set-up and has to survive the
            // clean-up.
            const OutputDiskQueries disks = Disks({{"big", 900 * kMiB}}, c.otherFree);
            const pid_t killed = ::fork();
            ASSERT_GE(killed, 0);
            if (killed == 0) {
                // Armed in the child only; the parent must live to clean up and compare.
                testing_support::KillAtListingStep(step);
                (void)CheckOutputDirectory(Under(c.folder), kPdfFloor, kName, nullptr, disks);
                // Reached only when the named step never came. The normal exit then fails the
                // check in the parent, so a misspelt or vanished step cannot pass unnoticed.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(killed, &status, 0), killed);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the step was never reached";

            // Stands for the next start of the program, with the process that made the folders
            // already dead.
            win32::RemoveStaleScratch();
            std::vector<std::string> left;
            for (const auto& entry : fs::recursive_directory_iterator(m_root.path())) {
                left.push_back(entry.path().lexically_relative(m_root.path()).string());
            }
            std::sort(left.begin(), left.end());
            // Exactly what the set-up made. Even the chosen out/PelloraRODiver has to be gone,
            // since the killed process made it and nothing was written into it.
            EXPECT_EQ(left, (std::vector<std::string>{"mnt", "mnt/big", "out"}));
        }
    }
}

// AskUseRecommendedDir is true only for the first button. AskLowSpace with a proposal gives 1 to
// change, 0 to go on and -1 when closed; without one it gives 0 to go on and 1 for both cancel and
// close. A result of 1 can thus only be read together with the folder that was passed in.
TEST_F(OutputDirectoryCheckTest, QuestionsShowTheirTextsAndButtonsAndMapTheirAnswers) {
    const std::wstring folder = L"/mnt/e/PelloraRODiver";
    const struct {
        const char* what;
        // Returns int so that one table fits all the questions: the bool is converted, and the box
        // that only informs reports 0.
        std::function<int()> ask;
        INT_PTR answer;
        int want;
        // Paragraphs first, then the two buttons. The last row ends in an empty text because its
        // box shows no second button.
        Prompt shown;
    } kCases[] = {
        {"use the recommended folder: OK", [&] { return int(SUIShareCustom::Instance().AskUseRecommendedDir(folder)); },
         1, 1, {kUnwritable, folder, L"更换到推荐目录", L"取消"}},
        {"use the recommended folder: cancel",
         [&] { return int(SUIShareCustom::Instance().AskUseRecommendedDir(folder)); }, 2, 0,
         {kUnwritable, folder, L"更换到推荐目录", L"取消"}},
        {"use the recommended folder: close",
         [&] { return int(SUIShareCustom::Instance().AskUseRecommendedDir(folder)); }, 8, 0,
         {kUnwritable, folder, L"更换到推荐目录", L"取消"}},
        {"low space with a proposal: change", [&] { return SUIShareCustom::Instance().AskLowSpace(folder); }, 1, 1,
         {kLowWith, folder, L"更换到推荐目录", L"继续处理"}},
        {"low space with a proposal: go on", [&] { return SUIShareCustom::Instance().AskLowSpace(folder); }, 2, 0,
         {kLowWith, folder, L"更换到推荐目录", L"继续处理"}},
        {"low space with a proposal: close", [&] { return SUIShareCustom::Instance().AskLowSpace(folder); }, 8, -1,
         {kLowWith, folder, L"更换到推荐目录", L"继续处理"}},
        {"low space alone: go on", [] { return SUIShareCustom::Instance().AskLowSpace(L""); }, 1, 0,
         {kLowWithout, L"致部分任务失败", L"继续处理", L"取消处理"}},
        {"low space alone: cancel", [] { return SUIShareCustom::Instance().AskLowSpace(L""); }, 2, 1,
         {kLowWithout, L"致部分任务失败", L"继续处理", L"取消处理"}},
        {"low space alone: close", [] { return SUIShareCustom::Instance().AskLowSpace(L""); }, 8, 1,
         {kLowWithout, L"致部分任务失败", L"继续处理", L"取消处理"}},
        {"cannot write", [&] { SUIShareCustom::Instance().TellCannotWrite(folder); return 0; }, 1, 0,
         {kRefused, folder, L"确定", L""}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        answers = {c.answer};
        testing_support::LoopWatchdog watchdog;
        EXPECT_EQ(c.ask(), c.want);
        ASSERT_EQ(prompts.size(), 1u);
        // Compares the complete list, so an extra paragraph or an unexpected second button fails
        // too.
        EXPECT_EQ(prompts[0], c.shown);
    }
}
