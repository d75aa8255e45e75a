#pragma once
// A FAT file system mounted through FUSE (fusefat) in a temporary folder, as a user's home on a
// USB disk: no nameless files, no hard links, no RENAME_NOREPLACE, no appending to a non-empty
// file, and a removed file that is still open kept under a hidden name until it is closed.
// Where FUSE or the tools are missing nothing is mounted: Mounted() says so.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace testing_support {

class FatMount {
public:
    // `zone`: the TZ fusefat runs in, which dates files in its local time; empty: the test's.
    explicit FatMount(const std::string& zone = "") : m_zone(zone) {
        const std::filesystem::path image = m_dir.path() / "fat.img";
        std::filesystem::create_directory(m_point);
        {
            const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::ftruncate(fd, off_t{64} << 20) != 0) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ::close(fd);
        }
        if (!Run({"/usr/sbin/mkfs.vfat", image.string()})) return;
        if (!Run({"/usr/bin/fusefat", "-o", "rw+", image.string(), m_point.string()})) return;
        struct stat point {}, parent {};
        m_mounted = ::stat(m_point.c_str(), &point) == 0 && ::stat(m_dir.path().c_str(), &parent) == 0 &&
                    point.st_dev != parent.st_dev;
    }
    ~FatMount() {
        if (m_mounted) (void)Run({"/usr/bin/fusermount", "-u", "-z", m_point.string()});
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_point; }

private:
    // Runs a tool, its output dropped; true when it exits with 0.
    bool Run(const std::vector<std::string>& words) {
        if (::access(words[0].c_str(), X_OK) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (!m_zone.empty()) ::setenv("TZ", m_zone.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string m_zone;
    TempDir m_dir;
    std::filesystem::path m_point = m_dir.path() / "fat";
    bool m_mounted = false;
};

}  // namespace testing_support
