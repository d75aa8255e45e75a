// A compression whose program is killed with SIGKILL mid-run: this test program runs itself as
// the child that compresses, and kills it once Ghostscript is at work.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "CGhostScriptOperation.h"
#include "CPDFCompressMission.h"
#include "KillAtStep.h"
#include "MissionTestSupport.h"
#include "ProcessScratch.h"
#include "ProcessTable.h"
#include "TempDir.h"


namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// What the child is told: where to write, and what to compress.
constexpr char kChildOutput[] = "PELLORA_PDF_KILL_CHILD_OUTPUT";
constexpr char kChildSource[] = "PELLORA_PDF_KILL_CHILD_SOURCE";
// Tells the child to run a job that never ends and never prints.
constexpr char kChildSilent[] = "PELLORA_PDF_KILL_CHILD_SILENT";

// Gone, or dead and waiting to be reaped by whoever inherited it.
bool HasEnded(pid_t pid) {
    const auto stat = gs_test::ReadProcessStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

// User and system CPU time the process has used, in clock ticks; 0 once it is gone.
long CpuTicks(pid_t pid) {
    const std::optional<std::string> stat = testing_support::ReadProcessFile(pid, "stat");
    if (!stat) return 0;
    // Fields after the name: state (3), ..., utime (14), stime (15).
    std::istringstream fields(stat->substr(stat->rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::atol(field.c_str());
    }
    return ticks;
}

bool HasHiddenFile(const fs::path& folder) {
    for (const std::string& name : mission_test::FilesIn(folder)) {
        if (name.front() == '.') return true;
    }
    return false;
}

bool HasRunScratch(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind("gs-", 0) == 0) return true;
    }
    return false;
}

// Starts this test program running only the child test, with the extra environment; its
// output goes nowhere. 0 when it could not be started.
pid_t StartChild(const std::vector<std::string>& extraEnvironment) {
    return testing_support::StartSelfAsChild("CPDFCompressKilledChild.*", extraEnvironment);
}

}  // namespace

// The child's part: nothing unless started by the test below. The mission runs on a thread of
// its own, as under the mission manager.
TEST(CPDFCompressKilledChild, CompressesWhenAsked) {
    const char* output = std::getenv(kChildOutput);
    const char* source = std::getenv(kChildSource);
    if (output == nullptr || source == nullptr) return;
    testing_support::KillAtListingStepAsTold();
    mission_test::MissionEnvironment environment;
    CPDFOutParam settings;
    settings.outputType = 1;
    settings.outputdir = mission_test::Wide(output);
    const auto item = std::make_shared<CPDFCompressItem>(mission_test::Wide(source));
    CPDFCompressMission mission(item, settings);
    std::thread([&mission] { mission.Run(); }).join();
}

// The child's part of the silent job: Ghostscript loops without a word, so no write to a closed
// pipe could ever end its worker.
TEST(CPDFCompressKilledChild, RunsASilentJobWhenAsked) {
    if (std::getenv(kChildSilent) == nullptr) return;
    gs_test::UseBuiltWorker();
    CGhostScriptOperation operation;
    operation.Run({"-dQUIET", "-dNODISPLAY", "-c", "{ } loop"});
}

TEST(CPDFCompressKillTest, AWorkerWhoseJobIsSilentIsKilledWithItsProgram) {
    // Orphans come to this process, which can then tell how the worker ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct EndSubreaper {
        ~EndSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } endSubreaper;
    const pid_t child = StartChild({std::string(kChildSilent) + "=1"});
    ASSERT_GT(child, 0);
    // The worker is deep in its loop: it has used CPU time that its start-up never takes.
    std::optional<pid_t> worker;
    const bool looping = mission_test::WaitFor([&] {
        if (!worker) worker = gs_test::FindWorkerOf(child);
        return worker && CpuTicks(*worker) >= 30;
    });
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(looping && worker);

    int status = 0;
    const bool ended = mission_test::WaitFor([&] { return waitpid(*worker, &status, WNOHANG) == *worker; });
    if (!ended) {
        kill(*worker, SIGKILL);
        waitpid(*worker, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the worker outlived its program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Killed at each step of making its hidden output, and while Ghostscript works on it: nothing is
// left under a final name, no worker lives on, and the next start leaves nothing of the run.
TEST(CPDFCompressKillTest, AKilledRunLeavesNoFinalNameNoWorkerAndNothingAfterTheNextStart) {
    const fs::path source = mission_test::Fixture("long.pdf");
    for (const std::string step : {"file listed", "file named", ""}) {
        SCOPED_TRACE(step.empty() ? "while Ghostscript works" : "killed once " + step);
        TempDir out;
        TempDir cache;
        std::vector<std::string> environment = {std::string(kChildOutput) + "=" + out.path().string(),
                                                std::string(kChildSource) + "=" + source.string(),
                                                "XDG_CACHE_HOME=" + cache.path().string()};
        if (!step.empty()) environment.push_back(std::string(testing_support::kKillAtVariable) + "=" + step);
        const pid_t child = StartChild(environment);
        ASSERT_GT(child, 0);
        const fs::path scratch = cache.path() / "PelloraRODiver" / "scratch" / std::to_string(child);

        // Ghostscript is at work: its worker runs, its scratch folder and the hidden output exist.
        std::optional<pid_t> worker;
        if (step.empty()) {
            const bool working = mission_test::WaitFor([&] {
                if (!worker) worker = gs_test::FindWorkerOf(child);
                return worker && HasRunScratch(scratch) && HasHiddenFile(out.path());
            });
            ASSERT_EQ(kill(child, SIGKILL), 0);
            ASSERT_TRUE(working && worker);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the step";

        if (worker) { EXPECT_TRUE(mission_test::WaitFor([&] { return HasEnded(*worker); })); }
        for (const std::string& name : mission_test::FilesIn(out.path())) EXPECT_EQ(name.front(), '.') << name;

        EXPECT_TRUE(fs::exists(scratch));  // a killed program cannot clean up
        const gs_test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        win32::RemoveStaleScratch();
        EXPECT_FALSE(fs::exists(scratch));
        EXPECT_EQ(mission_test::FilesIn(out.path()), std::vector<std::string>{});
    }
}
