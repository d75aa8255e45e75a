#include "CGhostScriptOperation.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "FileApi.h"
#include "GsWorkerProtocol.h"
#include "PipeApi.h"
#include "ProcessRunner.h"
#include "ProcessScratch.h"
#include "ReadWholeFile.h"
#include "SyncApi.h"
#include "TextConvert.h"
#include "WorkerProgramPath.h"

extern char** environ;

namespace {

// A private folder for one worker's temporary files, in this process's scratch space (whose
// leftovers the next start removes when we are killed), removed with its contents at the end.
// Empty when it could not be made: the worker then keeps the inherited TMPDIR.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string parent = win32::ProcessScratchDir();
        if (parent.empty()) {
            std::error_code ec;
            parent = std::filesystem::temp_directory_path(ec).string();
            if (ec) return;
        }
        std::string pattern = parent + "/gs-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchFolder() {
        if (!m_path.empty()) win32::RemoveTree(m_path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::wstring Path() const { return FromUtf8(m_path); }
    // False when it could not be made or has gone since (the process's scratch space was
    // cleared meanwhile).
    bool Exists() const {
        std::error_code ec;
        return !m_path.empty() && std::filesystem::is_directory(m_path, ec);
    }

private:
    std::string m_path;
};

// How long one wait for the worker lasts before `cancel` is looked at again.
constexpr int kPollStepMs = 50;

WorkerProgramPath& Program() {
    static WorkerProgramPath program(L"gsworker");
    return program;
}

// What a child inherits from this process that its job depends on: the resource limits (a
// file-size limit is a full disk to Ghostscript), the umask (the output's mode) and the
// environment. A ready worker started under other ones would not run its job as a worker
// started now does.
struct InheritedState {
    std::vector<rlim_t> limits;
    std::string umask;  // the line of /proc/self/status: nothing else reads it without changing it
    std::string environment;
    bool operator==(const InheritedState&) const = default;
};

InheritedState CurrentInheritedState() {
    InheritedState state;
    for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
        rlimit limit{};
        if (::getrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) continue;
        state.limits.push_back(limit.rlim_cur);
        state.limits.push_back(limit.rlim_max);
    }
    std::string status;
    if (win32::ReadWholeFile("/proc/self/status", status)) {
        const size_t line = status.find("\nUmask:");
        if (line != std::string::npos) state.umask = status.substr(line + 1, status.find('\n', line + 1) - line - 1);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        state.environment += *entry;
        state.environment.push_back('\0');
    }
    return state;
}

// One started worker: its scratch folder, the pipe of its records, for a ready worker the pipe
// of its job, and the process, killed unless it was seen to end, then reaped.
struct WorkerProcess {
    ~WorkerProcess() {
        if (!ended) runner.Terminate();
    }

    std::wstring program;
    InheritedState inherited;  // when it was started
    // Declared before the runner: removed only after the worker has been reaped.
    ScratchFolder scratch;
    PipeHandles records;
    PipeHandles job;
    ProcessRunner runner;
    std::string buffer;  // record bytes read but not taken yet
    bool ended = false;
};

// Starts `program` with the scratch folder and `argv`, or with none to stand ready for a job
// that comes down a pipe. Null when a pipe or the process could not be made.
std::unique_ptr<WorkerProcess> StartWorker(const std::wstring& program, const std::vector<const char*>& argv,
                                           bool ready) {
    auto worker = std::make_unique<WorkerProcess>();
    worker->program = program;
    if (ready) worker->inherited = CurrentInheritedState();
    std::vector<std::wstring> arguments;
    arguments.reserve(argv.size() + 2);
    arguments.push_back(std::to_wstring(::getpid()));
    arguments.push_back(worker->scratch.Path());
    for (const char* arg : argv) arguments.push_back(FromUtf8(arg ? arg : ""));

    if (StartPiped(worker->runner, program, arguments, worker->records, ready ? &worker->job : nullptr) != 0) {
        worker->ended = true;  // nothing to stop
        return nullptr;
    }
    return worker;
}

// The worker started for the next run of this thread. A worker dies with the thread that
// started it (PR_SET_PDEATHSIG), so a ready one serves only runs on that thread; it goes with it.
std::unique_ptr<WorkerProcess>& ThreadReadyWorker() {
    thread_local std::unique_ptr<WorkerProcess> worker;
    return worker;
}

// Hands the ready worker of this thread the job: once it said it is ready, the job goes down its
// pipe. Null (and the worker stopped) when there is none for `program`, it inherited another
// state, its scratch folder has gone, or it does not answer as a ready worker does; `cancel`
// stops the wait.
std::unique_ptr<WorkerProcess> TakeReadyWorker(const std::wstring& program, const std::vector<const char*>& argv,
                                               const std::atomic<bool>& cancel) {
    std::unique_ptr<WorkerProcess> worker = std::move(ThreadReadyWorker());
    if (!worker || worker->program != program || !(worker->inherited == CurrentInheritedState()) ||
        !worker->scratch.Exists()) {
        return nullptr;
    }
    for (;;) {
        if (cancel) return nullptr;
        size_t offset = 0;
        gsworker::Record record;
        const gsworker::Take take = gsworker::TakeRecord(worker->buffer, offset, record);
        if (take == gsworker::Take::kRecord) {
            if (record.type != gsworker::kReadyRecord) return nullptr;
            worker->buffer.erase(0, offset);
            break;
        }
        if (take == gsworker::Take::kMalformed) return nullptr;
        const PipeRead read = ReadPipeWaiting(worker->records.readEnd, kPollStepMs, worker->buffer);
        if (read == PipeRead::kEnd || read == PipeRead::kFailed) return nullptr;
    }
    std::vector<std::string> arguments;
    for (const char* arg : argv) arguments.emplace_back(arg ? arg : "");
    std::string job;
    gsworker::AppendRecord(job, gsworker::kJobRecord, gsworker::JobPayload(arguments));
    DWORD written = 0;
    if (!WriteFile(worker->job.writeEnd, job.data(), static_cast<DWORD>(job.size()), &written, nullptr) ||
        written != job.size()) {
        return nullptr;
    }
    CloseHandle(worker->job.writeEnd);
    worker->job.writeEnd = INVALID_HANDLE_VALUE;
    return worker;
}

// Hands the worker's records to `operation` until its output ends and it has exited: 0 or
// Ghostscript's code from its result record, else gsworker::kWorkerLost (the worker is then
// stopped by its owner).
int DriveWorker(CGhostScriptOperation& operation, WorkerProcess& worker) {
    const std::atomic<bool>& cancel = operation.cancel;
    std::optional<int> result;
    std::string& buffer = worker.buffer;
    for (;;) {
        if (cancel) return gsworker::kWorkerLost;
        size_t offset = 0;
        gsworker::Record record;
        gsworker::Take take;
        while ((take = gsworker::TakeRecord(buffer, offset, record)) == gsworker::Take::kRecord) {
            // Ghostscript ignores what its stdio callbacks return; so does the worker's channel.
            if (record.type == gsworker::kStdoutRecord) {
                operation.OnStdout(record.payload);
                continue;
            }
            if (record.type == gsworker::kStderrRecord) {
                operation.OnStderr(record.payload);
                continue;
            }
            if (record.type == gsworker::kFullDiskRecord) {
                if (!gsworker::ReadResult(record.payload, operation.fullDiskErrno)) return gsworker::kWorkerLost;
                continue;
            }
            int code = 0;
            if (record.type != gsworker::kResultRecord || !gsworker::ReadResult(record.payload, code)) {
                return gsworker::kWorkerLost;
            }
            result = code;
        }
        if (take == gsworker::Take::kMalformed) return gsworker::kWorkerLost;
        buffer.erase(0, offset);
        // Waits a step at a time: a pipe read blocks, and `cancel` must be seen while the worker
        // is silent.
        const PipeRead read = ReadPipeWaiting(worker.records.readEnd, kPollStepMs, buffer);
        if (read == PipeRead::kEnd) break;
        if (read == PipeRead::kFailed) return gsworker::kWorkerLost;
    }

    // The output has ended; the worker is exiting. A cancel still cuts a slow exit short.
    while (WaitForSingleObject(worker.runner.GetProcess(), kPollStepMs) == WAIT_TIMEOUT) {
        if (cancel) return gsworker::kWorkerLost;
    }
    worker.ended = true;
    if (!buffer.empty() || !result) return gsworker::kWorkerLost;
    return *result;
}

}  // namespace

void CGhostScriptOperation::SetWorkerPath(const std::wstring& path) {
    // This thread's ready worker may run the program that is being replaced.
    ThreadReadyWorker().reset();
    Program().Set(path);
}

std::wstring CGhostScriptOperation::WorkerPath() { return Program().Get(); }

int CGhostScriptOperation::OnStdout(const std::string& chunk) {
    stdoutText += chunk;
    return static_cast<int>(chunk.size());
}

int CGhostScriptOperation::OnStderr(const std::string& chunk) {
    stderrText += chunk;
    return static_cast<int>(chunk.size());
}

int CGhostScriptOperation::Run(const std::vector<const char*>& argv) {
    cancel = false;
    stdoutText.clear();
    stderrText.clear();
    fullDiskErrno = 0;

    const std::wstring program = WorkerPath();
    std::unique_ptr<WorkerProcess> worker = TakeReadyWorker(program, argv, cancel);
    if (!worker && !cancel) worker = StartWorker(program, argv, false);
    if (!worker) return cancel ? gsworker::kWorkerLost : gsworker::kWorkerNotStarted;
    // The next run's worker loads while this one works.
    if (keepWorkerReady) ThreadReadyWorker() = StartWorker(program, {}, true);
    const int code = DriveWorker(*this, *worker);
    // A stop leaves no worker behind, ready ones included.
    if (cancel) ThreadReadyWorker().reset();
    return code;
}

