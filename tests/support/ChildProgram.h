#pragma once
// Runs a fixture-making program (gs, qpdf, ffmpeg, ffprobe) by an argument vector, no shell:
// stdin and stderr go to /dev/null; stdout is discarded or captured. Header-only so the
// benchmarks can share it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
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

}  // namespace testing_support
