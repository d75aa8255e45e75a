#include "HandOffClient.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "HandOffFrames.h"
#include "RuntimeDir.h"
#include "Utf.h"

namespace {

constexpr const char* kSocketName = "/ZoVIRAzovezidEr.sock";
// A later instance waits this long for a busy first instance to take its frame.
constexpr int kSendTimeoutMs = 5000;

}  // namespace

std::string HandOffSocketPath() {
    const std::string dir = win32::RuntimeDir();
    return dir.empty() ? std::string() : dir + kSocketName;
}

bool FillHandOffAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string EncodeHandOffFrame(const std::vector<std::wstring>& arguments) {
    std::wstring text = L"//||";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += L'\n';
        text += arguments[i];
    }
    return win32::EncodeUtf16Le(text + L"||//");
}

bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath) {
    sockaddr_un addr{};
    if (!FillHandOffAddress(socketPath, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string frame = EncodeHandOffFrame(arguments);
    size_t done = 0;
    while (sent && done < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sent = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return sent;
}

bool HandOffToListeningInstance(const std::vector<std::wstring>& arguments) {
    const std::string socket = HandOffSocketPath();
    return !socket.empty() && HandOffToFirstInstance(arguments, socket);
}
