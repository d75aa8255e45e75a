#pragma once
// Reads /proc while other programs come and go: a process that ends during a scan, or between
// listing it and reading one of its files, is simply not there, never an error or exception.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The ids of the processes /proc lists now.
inline std::vector<pid_t> ListedProcesses() {
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// The rest of an open file, read to its end; nothing when a read fails (a process file whose
// process has gone since it was opened fails with ESRCH). Closes `fd`.
inline std::optional<std::string> ReadToEnd(int fd) {
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// The whole of /proc/<pid>/<file> ("cmdline", "status", "maps", ...); nothing once the process
// has gone or the file cannot be read to its end.
inline std::optional<std::string> ReadProcessFile(pid_t pid, const std::string& file) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return ReadToEnd(fd);
}

// "pid (comm) state ppid ...": the command name, state and parent of a process; nothing once it
// has gone.
struct ProcessStat {
    std::string name;
    char state = 0;
    pid_t parent = 0;
};

inline std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
    const std::optional<std::string> line = ReadProcessFile(pid, "stat");
    if (!line) return std::nullopt;
    // The name may hold blanks and parentheses, so read on from the last ')'.
    const size_t open = line->find('(');
    const size_t close = line->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line->size()) return std::nullopt;
    ProcessStat stat;
    stat.name = line->substr(open + 1, close - open - 1);
    stat.state = (*line)[close + 2];
    stat.parent = static_cast<pid_t>(std::strtol(line->c_str() + close + 4, nullptr, 10));
    return stat;
}

}  // namespace testing_support
