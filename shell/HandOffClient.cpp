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
// A later instance waits this long for a busy first instance to take its frame, and as long
// again for its answer.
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

namespace {

HandOffResult AnswerOf(char reply) {
    switch (reply) {
    case kHandOffTaken:
        return HandOffResult::Taken;
    case kHandOffRefusedBusy:
        return HandOffResult::RefusedBusy;
    case kHandOffRefusedClosing:
        return HandOffResult::RefusedClosing;
    default:
        return HandOffResult::NoAnswer;
    }
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

HandOffResult SendHandOff(const std::vector<std::wstring>& arguments, const std::string& socketPath) {
    sockaddr_un addr{};
    if (!FillHandOffAddress(socketPath, addr)) return HandOffResult::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOffResult::NoListener;
    timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return HandOffResult::NoListener;
    }
    // The answer comes once the first instance has taken the list, or refused the launch.
    char reply = 0;
    ssize_t got = -1;
    if (SendAll(fd, EncodeHandOffFrame(arguments))) {
        do {
            got = ::recv(fd, &reply, 1, 0);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    return got == 1 ? AnswerOf(reply) : HandOffResult::NoAnswer;
}

bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath) {
    return SendHandOff(arguments, socketPath) == HandOffResult::Taken;
}

HandOffResult HandOffToListeningInstance(const std::vector<std::wstring>& arguments) {
    const std::string socket = HandOffSocketPath();
    return socket.empty() ? HandOffResult::NoListener : SendHandOff(arguments, socket);
}

std::string HandOffFailureText(HandOffResult result) {
    switch (result) {
    case HandOffResult::Taken:
        return {};
    case HandOffResult::RefusedBusy:
        return "PelloraRODiver: the running program refused this launch: too many launches wait already; its "
               "files were not handed over. Start it again once they are loaded.\n";
    case HandOffResult::RefusedClosing:
        return "PelloraRODiver: the running program is closing; this launch's files were not handed over.\n";
    case HandOffResult::NoListener:
    case HandOffResult::NoAnswer:
        break;
    }
    return "PelloraRODiver: the running program did not answer; this launch's files were not handed over.\n";
}
