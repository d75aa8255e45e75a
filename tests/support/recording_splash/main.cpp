// A stand-in for the splash program in tests: connects to the socket named by --pipename,
// greets as PELLORA_SPLASH_MODE says and appends every byte it receives to the file named by
// PELLORA_SPLASH_RECORD (its process id goes to that name + ".pid"). Modes:
//   (unset)  greets with "hello", ends on "exit:" or when the socket closes;
//   silent   never greets;
//   extra    greets with "hello" and more bytes in the same write;
//   late     greets half a second after connecting, as a window that takes its time to show;
//   stay     greets, then ignores "exit:" and the socket's end (only a kill ends it);
//   quit     ends at once with exit code 7, before connecting.
// Like the real splash it dies with its parent (PR_SET_PDEATHSIG).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string ArgumentAfter(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return {};
}

void Record(const std::string& file, const char* bytes, size_t size) {
    if (file.empty()) return;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes, static_cast<std::streamsize>(size));
}

bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

[[noreturn]] void WaitForKill() {
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::string parent = ArgumentAfter(argc, argv, "--pid");
    if (parent.empty() || ::getppid() != static_cast<pid_t>(std::atol(parent.c_str()))) return 3;

    const char* modeEnv = std::getenv("PELLORA_SPLASH_MODE");
    const std::string mode = modeEnv ? modeEnv : "";
    const char* recordEnv = std::getenv("PELLORA_SPLASH_RECORD");
    const std::string record = recordEnv ? recordEnv : "";
    if (!record.empty()) std::ofstream(record + ".pid") << ::getpid();
    if (mode == "quit") return 7;

    const std::string path = ArgumentAfter(argc, argv, "--pipename");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return 2;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 2;

    if (mode == "late") ::usleep(500 * 1000);
    if (mode == "extra" && !SendAll(fd, "hello, here I am")) return 2;
    if (mode != "extra" && mode != "silent" && !SendAll(fd, "hello")) return 2;

    std::string received;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        Record(record, buffer, static_cast<size_t>(got));
        received.append(buffer, static_cast<size_t>(got));
        if (mode != "stay" && (received.starts_with("exit:\n") || received.find("\nexit:\n") != std::string::npos)) {
            return 0;
        }
    }
    if (mode == "stay") WaitForKill();
    return 0;
}
