#pragma once
// Runs a fixture-making program (gs, qpdf, ffmpeg, ffprobe) by an argument vector, no shell:
// stdin and stderr go to /dev/null; stdout is discarded or captured. Header-only so the
// benchmarks can share it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

namespace child_program_detail {

inline int Run(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipeFds[1]);
        if (err == 0) {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
                if (n > 0) output->append(buffer, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) break;
            }
        }
        ::close(pipeFds[0]);
    }
    if (err != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace child_program_detail

// Runs a program found on PATH with its output discarded; its exit status, -1 when it could
// not be started or did not exit normally.
inline int RunProgram(const std::vector<std::string>& argv) { return child_program_detail::Run(argv, nullptr); }

// The same, appending the program's stdout to `output`.
inline int RunProgramCapture(const std::vector<std::string>& argv, std::string& output) {
    return child_program_detail::Run(argv, &output);
}

// Waits for the child `pid` to end: its exit status; -1 when it did not exit normally, -2 when
// it was still running after `seconds` (then killed and reaped). A guard against a hang, not a
// measure of speed: give a deadline far beyond any answer.
inline int WaitWithDeadline(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program at path `argv[0]` with `environment` ("NAME=value" entries) as its whole
// environment; standard input is /dev/null, its standard output and error go to `log`, or
// nowhere when it is empty. The child's pid, or 0 when it could not be started: callers kill
// and reap it themselves.
inline pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                        const std::string& log = std::string()) {
    if (argv.empty()) return 0;
    std::vector<std::string> words(argv), variables(environment);
    std::vector<char*> args, envp;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string output = log.empty() ? std::string("/dev/null") : log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : 0;
}

// Starts this test program again, running only the tests `filter` names ("Suite.*"; a child's
// own case is named DISABLED_ so that no run of the whole program takes it), with the
// "NAME=value" entries of `extraEnvironment` replacing or adding to the inherited ones (and no
// GTEST_ variable, so only the filter decides what runs). Its standard output and error go to
// `log`, or nowhere when it is empty; standard input is /dev/null. The child's pid, or 0 when it
// could not be started: tests kill and reap it themselves.
inline pid_t StartSelfAsChild(const std::string& filter, const std::vector<std::string>& extraEnvironment,
                              const std::string& log = std::string()) {
    std::vector<std::string> variables(extraEnvironment);
    const auto overridden = [&extraEnvironment](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (name.rfind("GTEST_", 0) == 0) return true;
        for (const std::string& extra : extraEnvironment) {
            if (extra.rfind(name, 0) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) variables.emplace_back(*e);
    }
    return StartChild({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter}, variables,
                      log);
}

}  // namespace testing_support
