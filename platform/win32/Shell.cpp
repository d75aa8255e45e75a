#include "Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "FileApi.h"
#include "SpawnObject.h"
#include "Utf.h"

extern char** environ;

namespace {

// The test seam: one process-wide slot, as the recorder replaces the start for everyone.
struct RecorderSlot {
    std::mutex mutex;
    win32::ShellExecuteRecorder recorder;
};

RecorderSlot& Recorder() {
    static RecorderSlot slot;
    return slot;
}

HINSTANCE Code(int value) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(value)); }

constexpr int kStarted = 42;

std::wstring Lower(std::wstring_view text) {
    std::wstring lower(text);
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

bool IsEmpty(LPCWSTR text) { return !text || !*text; }

// The scheme of a web address ("https" of "https://x"); empty when the text has none.
std::wstring SchemeOf(std::wstring_view file) {
    const size_t colon = file.find(L':');
    if (colon == std::wstring_view::npos || colon < 2 || !std::iswalpha(static_cast<wint_t>(file[0]))) return {};
    for (size_t i = 1; i < colon; ++i) {
        const wchar_t c = file[i];
        if (!std::iswalnum(static_cast<wint_t>(c)) && c != L'+' && c != L'-' && c != L'.') return {};
    }
    return Lower(file.substr(0, colon));
}

int StartOpener(const std::string& argument) {
    win32::SpawnAttributes attr;
    win32::SpawnFileActions actions;
    // Only 0-2 reach the opener: it would otherwise keep whatever we hold open (sources,
    // half-written outputs) for as long as it or the file manager it starts runs.
    if (!attr.ok() || !actions.ok() || !win32::KeepOnlyStandardDescriptors(actions)) return SE_ERR_OOM;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;  // its own session: closing our terminal leaves it running
#endif
    posix_spawnattr_setflags(attr.get(), flags);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::string program = "xdg-open";
    std::string arg = argument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), actions.get(), attr.get(), argv, environ);
    if (err != 0) {
        if (err == ENOMEM) return SE_ERR_OOM;
        return err == ENOENT ? SE_ERR_FNF : SE_ERR_ACCESSDENIED;
    }
    // The opener may outlive the call; a detached waiter reaps it whenever it ends.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND /*owner*/, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR /*directory*/,
                        int /*show*/) {
    if (!IsEmpty(verb) && Lower(verb) != L"open") return Code(SE_ERR_NOASSOC);
    if (!IsEmpty(parameters)) return Code(SE_ERR_NOASSOC);
    if (IsEmpty(file)) return Code(SE_ERR_FNF);
    const std::wstring target(file);
    const bool isPath = PathFileExistsW(file) != FALSE;
    if (!isPath) {
        const std::wstring scheme = SchemeOf(target);
        if (scheme.empty()) return Code(SE_ERR_FNF);
        if (scheme != L"http" && scheme != L"https") return Code(SE_ERR_NOASSOC);
    }

    win32::ShellExecuteRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(Recorder().mutex);
        recorder = Recorder().recorder;
    }
    if (recorder) {
        recorder(L"open", target, std::wstring());
        return Code(kStarted);
    }
    // A relative name could read as an option ("-x") or a web address ("https:x") to the opener.
    const std::wstring argument = isPath && target[0] != L'/' ? L"./" + target : target;
    return Code(StartOpener(win32::PathToNative(argument)));
}

namespace win32 {

void SetShellExecuteRecorder(ShellExecuteRecorder recorder) {
    std::lock_guard<std::mutex> lock(Recorder().mutex);
    Recorder().recorder = std::move(recorder);
}

}  // namespace win32
