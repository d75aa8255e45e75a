#pragma once
// Runs a program in a child process for a benchmark and measures it: exit status, wall time,
// CPU time (wait4) and peak memory (GNU time, else wait4). Header only.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;  // user + system
    long peakKiB = 0;

    bool Succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// CPU seconds (user + system) of this process and of its children it has waited for.
inline double CpuSecondsWithChildren() {
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

// A child's peak as wait4 gives it is at least what the process it was forked from held (the
// kernel keeps the larger across exec), so a program's peak is taken by GNU time, itself a small
// process, where it is installed.
inline constexpr char kTimeProgram[] = "/usr/bin/time";

// argv[0] is the program's path; `quiet` sends its standard output to /dev/null.
inline ChildRun RunChild(const std::vector<std::string>& args, bool quiet) {
    std::vector<std::string> command = args;
    char peakFile[] = "/tmp/bench-peak-XXXXXX";
    int peakFd = ::access(kTimeProgram, X_OK) == 0 ? ::mkstemp(peakFile) : -1;
    if (peakFd >= 0) {
        ::close(peakFd);
        command.insert(command.begin(), {kTimeProgram, "--quiet", "-f", "%M", "-o", peakFile});
    }
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);  // the child must not write this process's buffered lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet && !freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    rusage usage{};
    if (pid > 0 && wait4(pid, &run.status, 0, &usage) == pid) {
        run.peakKiB = usage.ru_maxrss;
        run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (peakFd >= 0) {
        long peakKiB = 0;
        if (std::ifstream(peakFile) >> peakKiB) run.peakKiB = peakKiB;
        ::unlink(peakFile);
    }
    return run;
}

}  // namespace bench
