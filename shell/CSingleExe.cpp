/*
 * Turns a named lock file into a one-instance test: Check opens the file and keeps its descriptor,
 * and closing that descriptor gives up the lock.
 */
#include "CSingleExe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "RuntimeDir.h"
#include "Utf.h"

CSingleExe& CSingleExe::Instance() {
    static CSingleExe guard;
    return guard;
}

CSingleExe::~CSingleExe() { Release(); }

std::string CSingleExe::LockPath() const {
    const std::string dir = win32::RuntimeDir();
    if (dir.empty() || mutexName.empty() || mutexName.find(L'/') != std::wstring::npos) return {};
    return dir + "/" + win32::EncodeUtf8(mutexName) + ".lock";
}

bool CSingleExe::Check() {
    // flock treats a second open of the same file as a rival, so a repeated Check would otherwise
    // be refused by its own lock.
    CloseMutex();
    const std::string path = LockPath();
    if (path.empty()) return true;
    // Close-on-exec keeps a program started from here from inheriting the descriptor and holding
    // the lock after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may overwrite errno.
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    m_fd = fd;
    return true;
}

bool CSingleExe::CloseMutex() {
    Release();
    return true;
}

void CSingleExe::Reset() {
    mutexName.clear();
    windowClass.clear();
    m_fd = -1;
    activate = true;
    findTimeoutMs = 120000;
}

int CSingleExe::Release() {
    if (m_fd < 0) return 0;
    ::close(m_fd);
    m_fd = -1;
    return 1;
}

void SetSingleInstanceTitle(std::wstring title) { CSingleExe::Instance().windowTitle = std::move(title); }

