/*
 * Hands a later launch to the instance listening on a Unix socket and reports what became of it.
 * HandOffLaunch first moves the launch's list file to a private name, then SendHandOff connects,
 * sends one encoded frame and reads a one-byte answer. Unless that answer says taken, the list is
 * moved back, and the outcome of that move tells who has the file. The decision rests on errno
 * from the failed rename, so no call that can change errno may come between the rename and the
 * tests after it.
 */
#include "HandOffClient.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DataHome.h"
#include "HandOffFrames.h"
#include "NoReplaceRename.h"
#include "RuntimeDir.h"
#include "Utf.h"

namespace {

constexpr const char* kSocketName = "/ZoVIRAzovezidEr.sock";
// A later instance waits this long for a busy first instance to take its frame, and as long
// again for its answer.
constexpr int kSendTimeoutMs = 5000;
constexpr const char* kListFolder = "/ZoVIRAzovezidEr/temp/";

}  // namespace

// The null check matters because the name ends up in a C string, where a null would cut it short.
// Two dots are refused anywhere, so "a..b" fails as well.
bool IsPlainListFileName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"/\\:") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

std::string HandOffListFolder() {
    const std::string data = win32::DataHome();
    return data.empty() ? std::string() : data + kListFolder;
}

std::string HandOffSocketPath() {
    const std::string dir = win32::RuntimeDir();
    return dir.empty() ? std::string() : dir + kSocketName;
}

bool FillHandOffAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The size must stay below the array's, since the copy below includes the terminating null: an
    // array of 108 bytes takes a path of at most 107.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The arguments "a" and "b" become "//||a", a line feed, then "b||//".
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
    case kHandOffRefusedNoList:
        return HandOffResult::RefusedNoList;
    default:
        return HandOffResult::NoAnswer;
    }
}

// A stream socket may accept only part of the bytes, so the loop goes on from where the last send
// stopped. MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end
// the process. A send timeout also returns false.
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

bool MoveNoReplace(const std::string& from, const std::string& to) {
    return win32::RenameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

// Moves `from` to a fresh hidden name of this process in `folder`: the new path, or empty with
// errno of the failed move.
std::string MoveToOwnName(const std::string& from, const std::string& folder) {
    static std::atomic<uint64_t> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        uint64_t random = 0;
        // GRND_NONBLOCK fails rather than waits when the random pool is not ready; the counter
        // then still gives a different name on each try, and the process id in the name keeps
        // running processes apart.
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            random = ++counter;
        }
        char name[64];
        std::snprintf(name, sizeof name, ".handoff-%ld-%016llx.lst", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(random));
        const std::string to = folder + name;
        if (MoveNoReplace(from, to)) return to;
        // Only a name clash is worth another try. Other errors end the loop with errno intact for
        // the caller.
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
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
        // A failed connect means that no byte was sent, so the caller can still treat the launch
        // as its own.
        return HandOffResult::NoListener;
    }
    // The answer comes once the first instance has taken the list, or refused the launch.
    char reply = 0;
    // Stays -1 when sending fails, which gives NoAnswer without waiting for a reply.
    ssize_t got = -1;
    if (SendAll(fd, EncodeHandOffFrame(arguments))) {
        do {
            got = ::recv(fd, &reply, 1, 0);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    // A receive timeout (-1), a connection closed without a reply (0) and an unknown reply byte
    // all end as NoAnswer.
    return got == 1 ? AnswerOf(reply) : HandOffResult::NoAnswer;
}

HandOffResult HandOffLaunch(const std::vector<std::wstring>& arguments, const std::string& socketPath,
                            const std::string& listFolder, std::string* keptAs) {
    if (keptAs != nullptr) keptAs->clear();
    std::string list;
    if (arguments.size() >= 2 && !listFolder.empty() && IsPlainListFileName(arguments[1])) {
        const std::string path = listFolder + win32::PathToNative(arguments[1]);
        struct stat st {};
        // lstat does not follow a symbolic link, so a link under the list's name is not a regular
        // file here and is not moved.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) list = path;
    }
    // Anything else goes as it is, and the first instance refuses a list it cannot take.
    const std::string own = list.empty() ? std::string() : MoveToOwnName(list, listFolder);
    // With no list moved there is nothing to put back, so the original arguments go out unchanged.
    if (own.empty()) return SendHandOff(arguments, socketPath);
    std::vector<std::wstring> sent = arguments;
    // Only the bare name travels: with the folder "/d/temp/", "/d/temp/.handoff-7-x.lst" is sent
    // as ".handoff-7-x.lst".
    sent[1] = win32::PathFromNative(own.substr(listFolder.size()));
    const HandOffResult result = SendHandOff(sent, socketPath);
    // After Taken the file is left alone. Otherwise a successful move back restores the list under
    // its first name and the result stands.
    if (result == HandOffResult::Taken || MoveNoReplace(own, list)) return result;
    // Only an instance that got the frame and did not answer can have moved it on.
    const bool mayBeTaken = result == HandOffResult::NoAnswer;
    // The private name is gone although no answer came: the first instance moved the list on, so
    // reporting a failure would be wrong.
    if (errno == ENOENT && mayBeTaken) return HandOffResult::Taken;
    // After a refusal, a missing file does not turn the result into Taken.
    if (errno == ENOENT) return result;
    // Its name holds another file now: kept under a name no frame gives.
    const std::string kept = MoveToOwnName(own, listFolder);
    // The first instance may still take the list between the failed move back and this second
    // move, so the same test is needed again.
    if (kept.empty() && errno == ENOENT && mayBeTaken) return HandOffResult::Taken;
    // If the second move failed as well, the list still lies under the first private name, and
    // that path is reported.
    if (keptAs != nullptr) *keptAs = kept.empty() ? own : kept;
    return result;
}

bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath) {
    return SendHandOff(arguments, socketPath) == HandOffResult::Taken;
}

HandOffResult HandOffToListeningInstance(const std::vector<std::wstring>& arguments, std::string* keptAs) {
    const std::string socket = HandOffSocketPath();
    // Without a runtime folder there is no socket to try, so the result is the same as when
    // nothing listens.
    return socket.empty() ? HandOffResult::NoListener : HandOffLaunch(arguments, socket, HandOffListFolder(), keptAs);
}

namespace {

std::string ReasonText(HandOffResult result) {
    switch (result) {
    case HandOffResult::Taken:
        return {};
    case HandOffResult::RefusedBusy:
        return "PelloraRODiver: the running program refused this launch: too many launches wait already; its "
               "files were not handed over. Start it again once they are loaded.\n";
    case HandOffResult::RefusedClosing:
        return "PelloraRODiver: the running program is closing; this launch's files were not handed over.\n";
    case HandOffResult::RefusedNoList:
        return "PelloraRODiver: the running program refused this launch: its list file is missing, is not a plain "
               "file name in the data folder's temp/ folder, or is not a regular file; nothing was handed over.\n";
    // Both share the text after the switch. With no default label, compilers can warn when a new
    // result is not handled here.
    case HandOffResult::NoListener:
    case HandOffResult::NoAnswer:
        break;
    }
    return "PelloraRODiver: the running program did not answer; this launch's files were not handed over.\n";
}

}  // namespace

std::string HandOffFailureText(HandOffResult result, const std::string& keptAs) {
    std::string text = ReasonText(result);
    // Taken has an empty text, so a kept path is never printed for it.
    if (!text.empty() && !keptAs.empty()) {
        text += "PelloraRODiver: its list's name holds another file now; the list was kept as " + keptAs + "\n";
    }
    return text;
}
