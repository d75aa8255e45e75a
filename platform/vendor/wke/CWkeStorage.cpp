#include "CWkeStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wke {

namespace {

std::string Reason(const char* call, const std::string& path) {
    return std::string(call) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool PrepareStorageFolder(const std::string& folder, std::string* error) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) {
            if (error != nullptr) *error = Reason("mkdir", part);
            return false;
        }
        struct stat st {};
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (error != nullptr) *error = "not a folder: " + part;
            return false;
        }
    }
    return true;
}

bool PrepareStorageFile(const std::string& file, std::string* error) {
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0 && !PrepareStorageFolder(file.substr(0, slash), error)) return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error != nullptr) *error = Reason("open", file);
        return false;
    }
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    if (!narrowed && error != nullptr) *error = Reason("fchmod", file);
    ::close(fd);
    return narrowed;
}

}  // namespace wke
