// IDLE BENCHMARK (not a test; ctest does not run it): how often the program wakes and how much
// processor time it takes while its main window sits idle on the home page.
//
// Starts the real program with temporary data, cache and runtime folders, lets it settle for
// 10 s, then counts over 10 s the context switches of all its threads (/proc/<pid>/task/*/status)
// and its user and system clock ticks (/proc/<pid>/stat); then ends it with SIGTERM. Needs a
// display:
//   cmake --build build --target idle_wakeups_bench PelloraRODiver
//   xvfb-run -a build/bench/idle_wakeups_bench [runs, default 3] [program, default this build's]

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessWakeups.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 10;
constexpr int kMeasureSeconds = 10;

pid_t StartProgram(const fs::path& work, std::string program) {
    fs::create_directories(work / "data" / "ZoVIRAzovezidEr");
    fs::create_directories(work / "home");
    fs::create_directories(work / "rt");
    fs::permissions(work / "rt", fs::perms::owner_all, fs::perm_options::replace);
    // The install step's settings file: an empty "PUBLIC" section in UTF-16LE.
    std::ofstream(work / "data" / "ZoVIRAzovezidEr" / "config.ini", std::ios::binary)
        << std::string("\xFF\xFE[\0P\0U\0B\0L\0I\0C\0]\0\r\0\n\0", 22);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        std::erase_if(env, [name](const std::string& kv) { return kv.rfind(std::string(name) + "=", 0) == 0; });
    }
    env.push_back("XDG_DATA_HOME=" + (work / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (work / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (work / "rt").string());
    env.push_back("HOME=" + (work / "home").string());
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string program = argc > 2 ? argv[2] : PELLORA_PROGRAM;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::printf("%s, idle on the home page: %d s settle, %d s counted\n", program.c_str(), kSettleSeconds,
                kMeasureSeconds);
    for (int run = 1; run <= runs; ++run) {
        const fs::path work = fs::temp_directory_path() / ("pellora-idle-" + std::to_string(getpid()));
        fs::remove_all(work);
        const pid_t pid = StartProgram(work, program);
        if (pid <= 0) {
            std::fputs("the program could not be started\n", stderr);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const testing_support::ProcessActivity before = testing_support::ReadProcessActivity(pid);
        std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
        const testing_support::ProcessActivity after = testing_support::ReadProcessActivity(pid);
        const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        fs::remove_all(work);
        if (!alive) {
            std::fputs("the program ended on its own (no display?)\n", stderr);
            return 1;
        }
        const double wakeups = static_cast<double>(testing_support::SwitchesBetween(before, after)) / kMeasureSeconds;
        const double cpu = 100.0 * static_cast<double>(after.ticks - before.ticks) / ticksPerSecond / kMeasureSeconds;
        std::printf("run %d: %.1f wakeups/s, %.2f %% of a core (%llu ticks)\n", run, wakeups, cpu,
                    static_cast<unsigned long long>(after.ticks - before.ticks));
    }
    return 0;
}
