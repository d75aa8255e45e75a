#include "CGhostScriptOperation.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "FileApi.h"
#include "GsWorkerProtocol.h"
#include "PathParts.h"
#include "PipeApi.h"
#include "ProcessRunner.h"
#include "ProcessScratch.h"
#include "SyncApi.h"
#include "SystemInfo.h"
#include "TextConvert.h"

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

private:
    std::string m_path;
};

// How long one wait for the worker lasts before `cancel` is looked at again.
constexpr int kPollStepMs = 50;

struct WorkerPathSetting {
    std::mutex mutex;
    std::wstring path;
};

WorkerPathSetting& WorkerPathOverride() {
    static WorkerPathSetting setting;
    return setting;
}

std::wstring DefaultWorkerPath() {
    std::wstring exe;
    if (!GetProgramFilePath(exe)) return L"gsworker";
    return GetDirOfPathStd(exe) + L"gsworker";
}

// Kills the worker unless it was seen to end; ProcessRunner's destructor then reaps it.
class KillUnlessEnded {
public:
    explicit KillUnlessEnded(ProcessRunner& runner) : m_runner(runner) {}
    ~KillUnlessEnded() {
        if (!m_ended) m_runner.Terminate();
    }
    KillUnlessEnded(const KillUnlessEnded&) = delete;
    KillUnlessEnded& operator=(const KillUnlessEnded&) = delete;
    void SetEnded() { m_ended = true; }

private:
    ProcessRunner& m_runner;
    bool m_ended = false;
};

}  // namespace

void CGhostScriptOperation::SetWorkerPath(const std::wstring& path) {
    auto& setting = WorkerPathOverride();
    std::lock_guard<std::mutex> lock(setting.mutex);
    setting.path = path;
}

std::wstring CGhostScriptOperation::WorkerPath() {
    auto& setting = WorkerPathOverride();
    {
        std::lock_guard<std::mutex> lock(setting.mutex);
        if (!setting.path.empty()) return setting.path;
    }
    return DefaultWorkerPath();
}

int CGhostScriptOperation::OnStdout(const std::string& chunk) {
    stdoutText += chunk;
    return static_cast<int>(chunk.size());
}

int CGhostScriptOperation::OnStderr(const std::string& chunk) {
    stderrText += chunk;
    return static_cast<int>(chunk.size());
}

void CGhostScriptOperation::Dispatch(char type, const std::string& payload) {
    // Ghostscript ignores what its stdio callbacks return; so does the worker's channel.
    if (type == gsworker::kStdoutRecord) {
        OnStdout(payload);
        return;
    }
    OnStderr(payload);
}

int CGhostScriptOperation::Run(const std::vector<const char*>& argv) {
    cancel = false;
    stdoutText.clear();
    stderrText.clear();

    PipeHandles pipe;
    if (!CreatePipe(&pipe.readEnd, &pipe.writeEnd, nullptr, 0)) return gsworker::kWorkerNotStarted;

    // Declared before the runner: removed only after the worker has been reaped.
    const ScratchFolder scratch;
    std::vector<std::wstring> arguments;
    arguments.reserve(argv.size() + 2);
    arguments.push_back(std::to_wstring(::getpid()));
    arguments.push_back(scratch.Path());
    for (const char* arg : argv) arguments.push_back(FromUtf8(arg ? arg : ""));

    ProcessRunner runner;
    runner.SetStdOutput(pipe.writeEnd);
    if (runner.Start(WorkerPath(), arguments, true) != 0) return gsworker::kWorkerNotStarted;
    KillUnlessEnded guard(runner);
    // Only the worker may hold the write end, or the end of its output would never show.
    CloseHandle(pipe.writeEnd);
    pipe.writeEnd = INVALID_HANDLE_VALUE;

    std::optional<int> result;
    std::string buffer;
    for (;;) {
        if (cancel) return gsworker::kWorkerLost;
        // Waits a step at a time: a pipe read blocks, and `cancel` must be seen while the worker
        // is silent.
        const PipeRead read = ReadPipeWaiting(pipe.readEnd, kPollStepMs, buffer);
        if (read == PipeRead::kNothing) continue;
        if (read == PipeRead::kEnd) break;
        if (read == PipeRead::kFailed) return gsworker::kWorkerLost;  // the guard stops the worker

        size_t offset = 0;
        gsworker::Record record;
        gsworker::Take take;
        while ((take = gsworker::TakeRecord(buffer, offset, record)) == gsworker::Take::kRecord) {
            if (record.type != gsworker::kResultRecord) {
                Dispatch(record.type, record.payload);
                continue;
            }
            int code = 0;
            if (!gsworker::ReadResult(record.payload, code)) return gsworker::kWorkerLost;
            result = code;
        }
        if (take == gsworker::Take::kMalformed) return gsworker::kWorkerLost;
        buffer.erase(0, offset);
    }

    // The output has ended; the worker is exiting. A cancel still cuts a slow exit short.
    while (WaitForSingleObject(runner.GetProcess(), kPollStepMs) == WAIT_TIMEOUT) {
        if (cancel) return gsworker::kWorkerLost;
    }
    guard.SetEnded();
    if (!buffer.empty() || !result) return gsworker::kWorkerLost;
    return *result;
}
