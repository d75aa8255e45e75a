// A PDF-to-images run whose program is killed with SIGKILL while it makes its folders and
// pictures: this test program runs itself as the child that converts, which kills itself at a
// given step of making a folder or its first hidden picture, and then does what the next start
// does.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "GlobalSetting.h"
#include "ImageMissionSupport.h"
#include "KillAtStep.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Names = std::vector<std::string>;

// What the child is told: what to convert, where to, and whether into the product sub-folder.
constexpr char kChildSource[] = "PELLORA_P2I_KILL_SOURCE";
constexpr char kChildOutput[] = "PELLORA_P2I_KILL_OUTPUT";
constexpr char kChildSubFolder[] = "PELLORA_P2I_KILL_SUBFOLDER";

bool HasHiddenFile(const fs::path& folder) {
    for (const std::string& name : image_mission_test::FilesIn(folder)) {
        if (name.front() == '.') return true;
    }
    return false;
}

}  // namespace

// The child's part: nothing unless started by the test below. The mission runs on a thread of
// its own, as under the mission manager: single pages at 72 dpi into the given folder.
TEST(CPDF2ImageKilledChild, ConvertsWhenAsked) {
    const char* source = std::getenv(kChildSource);
    const char* output = std::getenv(kChildOutput);
    if (source == nullptr || output == nullptr) return;
    testing_support::KillAtListingStepAsTold();
    mission_test::MissionEnvironment environment;
    GlobalSetting::Instance().doneCreatDir = std::getenv(kChildSubFolder) != nullptr;
    CPDF2ImageOutParam settings;
    settings.outputType = 1;
    settings.outputdir = image_mission_test::Wide(output) + L"/";
    settings.picfmt = 1;
    settings.outputdpi = 72;
    const auto item = std::make_shared<CPDF2ImageItem>(image_mission_test::Wide(source));
    CPDF2ImageMission mission(item, settings);
    std::thread([&mission] { mission.Run(); }).join();
}

namespace {

// One kind of run to kill: where its pictures go, and what the folders hold around it.
struct KillCase {
    const char* name;
    bool subFolder;              // doneCreatDir
    bool subFolderThere;         // the product sub-folder was there before the run
    bool fileInPictureFolder;    // the user puts a file into the picture folder after the kill
    Names left;                  // what the output folder holds after the start, recursively
};

const KillCase kKillCases[] = {
    {"PictureFolderAlone", false, false, false, {}},
    {"ProductSubFolderAndPictureFolder", true, false, false, {}},
    {"ProductSubFolderThereBefore", true, true, false, {"PelloraRODiver"}},
    {"AFilePutIntoThePictureFolder", true, false, true,
     {"PelloraRODiver", "PelloraRODiver/slow", "PelloraRODiver/slow/mine.txt"}},
};

// Each kind of run is a test of its own: together their thirty-odd killed children take minutes
// on a busy machine.
class CPDF2ImageKillTest : public ::testing::TestWithParam<KillCase> {};

}  // namespace

// The folders a killed run made for its pictures go at the next start, once its hidden pictures
// have gone and while they are empty; a folder that was there before the run, or that holds
// anything by then, stays. The run is killed at each step of making each folder it makes (the
// product sub-folder first) and its first hidden picture.
TEST_P(CPDF2ImageKillTest, FoldersAKilledRunMadeGoAtTheNextStartWhileEmpty) {
    const KillCase& c = GetParam();
    const fs::path source = image_mission_test::Fixture("slow.pdf");
    std::vector<std::string> steps;
    const int folders = c.subFolder && !c.subFolderThere ? 2 : 1;
    for (int folder = 1; folder <= folders; ++folder) {
        for (const char* step : {"hidden folder listed", "hidden folder made", "folder listed", "folder named"}) {
            steps.push_back(step + ("#" + std::to_string(folder)));
        }
    }
    steps.insert(steps.end(), {"file listed", "file named"});
    for (const std::string& step : steps) {
        SCOPED_TRACE("killed once " + step);
        TempDir out;
        TempDir cache;
        if (c.subFolderThere) fs::create_directory(out.path() / "PelloraRODiver");
        std::vector<std::string> environment = {std::string(kChildSource) + "=" + source.string(),
                                                std::string(kChildOutput) + "=" + out.path().string(),
                                                "XDG_CACHE_HOME=" + cache.path().string(),
                                                std::string(testing_support::kKillAtVariable) + "=" + step};
        if (c.subFolder) environment.push_back(std::string(kChildSubFolder) + "=1");
        const pid_t child = testing_support::StartSelfAsChild("CPDF2ImageKilledChild.*", environment);
        ASSERT_GT(child, 0);
        const fs::path pictures = c.subFolder ? out.path() / "PelloraRODiver" / "slow" : out.path() / "slow";
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the step";
        ASSERT_EQ(HasHiddenFile(pictures), step == "file named");
        if (c.fileInPictureFolder) out.WriteFile("PelloraRODiver/slow/mine.txt", "mine");

        const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        win32::RemoveStaleScratch();
        Names left;
        for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
            left.push_back(entry.path().lexically_relative(out.path()).string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CPDF2ImageKillTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });
