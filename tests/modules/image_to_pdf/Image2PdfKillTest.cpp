// A program killed with SIGKILL while its images-to-PDF mission runs the script: this test
// executable runs the mission in a child of its own and kills that child.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "CImage2PDFItem.h"
#include "CImage2PDFMission.h"
#include "CImage2PDFOutParam.h"
#include "GlobalSetting.h"
#include "ImagePdfFixtures.h"
#include "KillAtStep.h"
#include "ProcessScratch.h"
#include "ProcessTable.h"
#include "PythonRuntime.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TextConvert.h"


namespace {

namespace fs = std::filesystem;

constexpr char kImageVar[] = "PELLORA_I2P_KILL_IMAGE";
constexpr char kOutputVar[] = "PELLORA_I2P_KILL_OUTPUT";

// The value of a "Name:\tvalue" line of /proc/<pid>/status; empty when the process is gone.
std::string StatusField(pid_t pid, const std::string& name) {
    std::istringstream status(testing_support::ReadProcessFile(pid, "status").value_or(""));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            const size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

// Running and not a zombie left for its new parent to reap.
bool Alive(pid_t pid) {
    const std::string state = StatusField(pid, "State");
    return !state.empty() && state[0] != 'Z';
}

// Processes running the script whose command line names `marker`; one that ends meanwhile is
// left out.
std::vector<pid_t> ScriptProcesses(const std::string& marker) {
    std::vector<pid_t> found;
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const std::string line = testing_support::ReadProcessFile(pid, "cmdline").value_or("");
        if (line.find("img2pdf.py") != std::string::npos && line.find(marker) != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

template <class Condition>
bool WaitFor(Condition condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A scan of /proc meets processes that end while their files are open. A stream read of such a
// file throws (libstdc++'s "basic_filebuf::underflow error reading the file: No such process");
// the scan's reads report the process as gone.
TEST(ProcessTableTest, AProcessThatEndsWhileItsFileIsOpenReadsAsGone) {
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string cmdline = "/proc/" + std::to_string(sleeper) + "/cmdline";
    std::ifstream stream(cmdline, std::ios::binary);
    const int fd = ::open(cmdline.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(stream.is_open());
    ASSERT_GE(fd, 0);
    ::kill(sleeper, SIGKILL);
    ASSERT_EQ(::waitpid(sleeper, nullptr, 0), sleeper);

    EXPECT_ANY_THROW(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
    std::optional<std::string> read;
    EXPECT_NO_THROW(read = testing_support::ReadToEnd(fd));
    EXPECT_FALSE(read.has_value());
    EXPECT_FALSE(testing_support::ReadProcessFile(sleeper, "cmdline").has_value());
}

// Runs only in the child the kill test starts: one mission on the image it names.
TEST(Image2PdfKillChild, RunsOneMissionWhenStartedByTheKillTest) {
    const char* image = std::getenv(kImageVar);
    const char* output = std::getenv(kOutputVar);
    if (image == nullptr || output == nullptr) return;
    testing_support::KillAtListingStepAsTold();
    InitPythonRuntime();
    GlobalSetting::Instance().doneCreatDir = false;
    CImage2PDFOutParam settings;
    settings.outputdir = FromUtf8(output) + L"/";
    settings.outputType = 1;
    CImage2PDFMission mission(std::make_shared<CImage2PDFItem>(FromUtf8(image)), settings,
                              PythonRuntimePaths{FromUtf8(PELLORA_PYTHON), FromUtf8(PELLORA_PYS_DIR)});
    mission.Run();
}

// Killed at each step of making its hidden PDF, the program leaves nothing once the next start
// has cleaned up.
TEST(Image2PdfKillTest, AKillAtAnyStepOfMakingTheOutputLeavesNothingAfterTheNextStart) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir in;
    const fs::path image = image2pdf_testing::MakeImage(in.path() / "small.png", {"-size", "64x48", "xc:red"});
    for (const std::string step : {"file listed", "file named"}) {
        SCOPED_TRACE(step);
        testing_support::TempDir out;
        testing_support::TempDir cache;
        const pid_t child = testing_support::StartSelfAsChild(
            "Image2PdfKillChild.*",
            {std::string(kImageVar) + "=" + image.string(), std::string(kOutputVar) + "=" + out.path().string(),
             "XDG_CACHE_HOME=" + cache.path().string(), std::string(testing_support::kKillAtVariable) + "=" + step});
        ASSERT_GT(child, 0);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the step";

        const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        win32::RemoveStaleScratch();
        EXPECT_TRUE(fs::is_empty(fs::path(win32::ScratchRoot())));
        for (const auto& entry : fs::directory_iterator(out.path())) ADD_FAILURE() << "left: " << entry.path();
    }
}

TEST(Image2PdfKillTest, AKilledProgramLeavesNoPdfNoScriptAndNoScratch) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir in;
    testing_support::TempDir out;
    // Flattened by the script with Pillow: seconds of work after its imports.
    const fs::path image = image2pdf_testing::MakeImage(in.path() / "big.png", {"-size", "3000x3000", "gradient:red-blue",
                                                                                "-alpha", "set", "-channel", "A",
                                                                                "-evaluate", "set", "50%", "+channel"});

    // Orphans come to this process, which can then tell how the script ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct EndSubreaper {
        ~EndSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } endSubreaper;
    const pid_t child = testing_support::StartSelfAsChild(
        "Image2PdfKillChild.*",
        {std::string(kImageVar) + "=" + image.string(), std::string(kOutputVar) + "=" + out.path().string()});
    ASSERT_GT(child, 0);

    // The script writes into the program's hidden output through the program's descriptor.
    const std::string scriptOutput = "/proc/" + std::to_string(child) + "/fd/";
    // The script is past its imports (Pillow's library is mapped) and busy with the image.
    std::optional<pid_t> script;
    const bool busy = WaitFor(
        [&] {
            for (pid_t pid : ScriptProcesses(scriptOutput)) {
                if (StatusField(pid, "PPid") == std::to_string(child) &&
                    testing_support::ReadProcessFile(pid, "maps").value_or("").find("_imaging") != std::string::npos) {
                    script = pid;
                }
            }
            return script.has_value() || waitpid(child, nullptr, WNOHANG) == child;
        },
        120);
    const std::string scratch = win32::ScratchRoot() + "/" + std::to_string(child);
    const bool madeScratch = fs::is_directory(scratch);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(busy && script.has_value()) << "the script never ran";
    EXPECT_TRUE(madeScratch);

    // The script dies with the program, killed rather than ending on its own (a write to the
    // closed pipe would end it too, but only after its work); nothing runs it any more.
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(*script, &status, WNOHANG) == *script; }, 60));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    for (pid_t pid : ScriptProcesses(scriptOutput)) EXPECT_FALSE(Alive(pid)) << "orphan " << pid;
    // At most hidden temporary files, nothing under a name the user looks for.
    for (const auto& entry : fs::directory_iterator(out.path())) {
        EXPECT_EQ(entry.path().filename().string().front(), '.') << entry.path();
    }
    // The file the script writes into is the one listed, before the script runs.
    std::ifstream listFile(scratch + "/" + win32::kHiddenOutputList);
    const std::string listed{std::istreambuf_iterator<char>(listFile), std::istreambuf_iterator<char>()};
    EXPECT_NE(listed.find(out.path().string() + "/.big."), std::string::npos) << listed;
    // What the next start runs: the scratch folder goes, and the hidden files with it.
    win32::RemoveStaleScratch();
    EXPECT_FALSE(fs::exists(scratch));
    for (const auto& entry : fs::directory_iterator(out.path())) ADD_FAILURE() << "left: " << entry.path();
}

}  // namespace
