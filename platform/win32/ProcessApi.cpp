#include "ProcessApi.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExecutableFolder.h"
#include "FdObject.h"
#include "HandleTable.h"
#include "ScopedFd.h"
#include "SpawnObject.h"
#include "Utf.h"
#include "WaitableObject.h"

extern char** environ;

namespace {

// Called through syscall(): the C library's wrappers are missing from some of its versions.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int pidfd) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)); }

using win32::ScopedFd;
using Clock = std::chrono::steady_clock;

// One started child. It is reaped here and nowhere else, under the mutex, so a kill never
// reaches a recycled process id.
class ProcessObject : public win32::WaitableObject {
public:
    ProcessObject(pid_t pid, ScopedFd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) {}
    ~ProcessObject() override;
    ProcessObject(const ProcessObject&) = delete;
    ProcessObject& operator=(const ProcessObject&) = delete;

    DWORD Wait(DWORD milliseconds) override;
    DWORD ExitCode();
    BOOL Kill(UINT exitCode);

private:
    bool ReapLocked();
    void SleepUntilExit(int milliseconds) const;

    const pid_t m_pid;
    const ScopedFd m_pidfd;  // invalid where pidfd_open is refused; waits then poll
    std::mutex m_mutex;
    bool m_reaped = false;
    DWORD m_exitCode = STILL_ACTIVE;
    bool m_killed = false;
    UINT m_killCode = 0;
};

ProcessObject::~ProcessObject() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ReapLocked()) return;
    // Closing a process handle leaves the child running, as on Windows; a detached waiter reaps
    // it when it ends so that it never lingers as a zombie.
    const pid_t pid = m_pid;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool ProcessObject::ReapLocked() {
    if (m_reaped) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    m_reaped = true;
    if (got < 0) {
        m_exitCode = 1;  // reaped behind our back (SIGCHLD ignored): the status is lost
    } else if (WIFEXITED(status)) {
        m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status) && m_killed && WTERMSIG(status) == SIGKILL) {
        m_exitCode = m_killCode;
    } else {
        m_exitCode = 128 + static_cast<DWORD>(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return true;
}

void ProcessObject::SleepUntilExit(int milliseconds) const {
    if (m_pidfd.valid()) {
        pollfd p{m_pidfd.get(), POLLIN, 0};
        ::poll(&p, 1, milliseconds);  // an interruption only means one more turn of the caller
        return;
    }
    constexpr int kStepMs = 5;
    const int step = milliseconds < 0 ? kStepMs : std::min(milliseconds, kStepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
}

DWORD ProcessObject::Wait(DWORD milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (ReapLocked()) return WAIT_OBJECT_0;
        }
        int remaining = -1;
        if (milliseconds != INFINITE) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return WAIT_TIMEOUT;
            remaining = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        SleepUntilExit(remaining);
    }
}

DWORD ProcessObject::ExitCode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReapLocked();
    return m_exitCode;
}

BOOL ProcessObject::Kill(UINT exitCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ReapLocked()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int rc = m_pidfd.valid() ? PidfdKill(m_pidfd.get()) : ::kill(m_pid, SIGKILL);
    if (rc != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (!m_killed) m_killCode = exitCode;
    m_killed = true;
    return TRUE;
}

// The children put in one job; closing its handle kills them when the job asks for it.
class JobObject : public win32::KernelObject {
public:
    ~JobObject() override;

    void SetKillOnClose(bool kill) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_killOnClose = kill;
    }
    void Add(std::shared_ptr<ProcessObject> process) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_processes.push_back(std::move(process));
    }

private:
    std::mutex m_mutex;
    bool m_killOnClose = false;
    std::vector<std::shared_ptr<ProcessObject>> m_processes;
};

JobObject::~JobObject() {
    if (!m_killOnClose) return;
    // A child that has ended already refuses the kill; that is fine.
    for (const auto& process : m_processes) process->Kill(1);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file to run for `name`; nothing when a bare name is found nowhere.
std::optional<std::string> ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string beside = win32::ExecutableFolder() + name;
    if (IsRegularFile(beside)) return beside;
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', begin), dirs.size());
        // An empty entry would mean the current folder; a bare name never runs from there.
        if (end > begin) {
            const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
            if (IsRegularFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// A private copy, at 3 or above, of the descriptor that becomes one standard handle of the
// child; the copy is close-on-exec, so the child sees only its dup2 onto 0, 1 or 2.
bool ChildStdFd(const STARTUPINFOW* startup, HANDLE handle, int parentFd, int nullFlags, ScopedFd* out) {
    int source = parentFd;
    std::shared_ptr<win32::FdObject> object;
    const bool useHandles = startup && (startup->dwFlags & STARTF_USESTDHANDLES);
    if (useHandles) {
        source = -1;
        if (handle && handle != INVALID_HANDLE_VALUE) {
            object = win32::HandleTable::Instance().Get<win32::FdObject>(handle);
            if (!object) {
                SetLastError(ERROR_INVALID_HANDLE);
                return false;
            }
            source = object->fd();
        }
    }
    if (source >= 0) {
        out->Reset(::fcntl(source, F_DUPFD_CLOEXEC, 3));
        if (out->valid()) return true;
        // A parent without that standard handle gives the child /dev/null in its place.
        if (useHandles || errno != EBADF) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    out->Reset(::open("/dev/null", nullFlags | O_CLOEXEC));
    if (!out->valid()) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

using win32::SpawnAttributes;
using win32::SpawnFileActions;

// The child starts with no blocked signals and the default action for those a parent commonly
// ignores or handles (threads of ours may block some; an ignored SIGPIPE would be inherited).
// An ignored SIGXFSZ is kept: a worker's write past a file-size limit fails, as ours do.
bool PrepareAttributes(SpawnAttributes& attributes) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    return attributes.ok() && posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
           posix_spawnattr_setsigdefault(attributes.get(), &defaults) == 0;
}

bool PrepareFileActions(SpawnFileActions& actions, const ScopedFd (&std)[3]) {
    if (!actions.ok()) return false;
    for (int i = 0; i < 3; ++i) {
        if (posix_spawn_file_actions_adddup2(actions.get(), std[i].get(), i) != 0) return false;
    }
    return win32::KeepOnlyStandardDescriptors(actions);
}

void SetLastErrorFromSpawn(int err) {
    if (err == ENOEXEC) {
        SetLastError(ERROR_GEN_FAILURE);
        return;
    }
    SetLastErrorFromErrno(err);
}

}  // namespace

BOOL CreateProcessArgvW(LPCWSTR program, const std::vector<std::wstring>& arguments, const STARTUPINFOW* startup,
                        PROCESS_INFORMATION* info) {
    if (!program || !*program || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = win32::PathToNative(program);
    const auto file = ResolveProgram(name);
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    ScopedFd std[3];
    if (!ChildStdFd(startup, startup ? startup->hStdInput : nullptr, STDIN_FILENO, O_RDONLY, &std[0]) ||
        !ChildStdFd(startup, startup ? startup->hStdOutput : nullptr, STDOUT_FILENO, O_WRONLY, &std[1]) ||
        !ChildStdFd(startup, startup ? startup->hStdError : nullptr, STDERR_FILENO, O_WRONLY, &std[2])) {
        return FALSE;
    }
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!PrepareAttributes(attributes) || !PrepareFileActions(actions, std)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    std::vector<std::string> args{name};
    for (const auto& argument : arguments) args.push_back(win32::EncodeUtf8(argument));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int err = posix_spawn(&pid, file->c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (err != 0) {
        SetLastErrorFromSpawn(err);
        return FALSE;
    }
    ScopedFd pidfd(PidfdOpen(pid));
    const HANDLE process = win32::HandleTable::Instance().Add(std::make_shared<ProcessObject>(pid, std::move(pidfd)));
    *info = PROCESS_INFORMATION{process, nullptr, static_cast<DWORD>(pid), 0};
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    const auto object = win32::HandleTable::Instance().Get<ProcessObject>(process);
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    const auto object = win32::HandleTable::Instance().Get<ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return object->Kill(exitCode);
}

HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES /*attributes*/, LPCWSTR /*name*/) {
    return win32::HandleTable::Instance().Add(std::make_shared<JobObject>());
}

BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS infoClass, void* info, DWORD length) {
    const auto object = win32::HandleTable::Instance().Get<JobObject>(job);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (infoClass != JobObjectExtendedLimitInformation) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!info || length < sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD flags = static_cast<const JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(info)->BasicLimitInformation.LimitFlags;
    if (flags & ~JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    object->SetKillOnClose(flags != 0);
    return TRUE;
}

BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) {
    auto& table = win32::HandleTable::Instance();
    const auto jobObject = table.Get<JobObject>(job);
    auto processObject = table.Get<ProcessObject>(process);
    if (!jobObject || !processObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (processObject->Wait(0) == WAIT_OBJECT_0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    jobObject->Add(std::move(processObject));
    return TRUE;
}
