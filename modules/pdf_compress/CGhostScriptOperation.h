#pragma once
// One synchronous Ghostscript run over an argument vector, with Ghostscript's standard output
// and error handed to the object chunk by chunk, and a cancel flag.
// Used on one thread at a time; `cancel` may be set from any thread.
//
// The run happens in the worker program "gsworker" beside the executable (GsWorkerProtocol.h):
// it makes the gsapi calls and streams every stdio chunk back. A cancel kills the worker at
// once, and a crash inside Ghostscript ends only the worker. Loading Ghostscript is most of a
// small job's time: with `keepWorkerReady` a run also starts the worker of the next run on the
// same thread, which then only hands it its job.

#include <atomic>
#include <string>
#include <vector>

class CGhostScriptOperation {
public:
    CGhostScriptOperation() = default;
    virtual ~CGhostScriptOperation() = default;
    CGhostScriptOperation(const CGhostScriptOperation&) = delete;
    CGhostScriptOperation& operator=(const CGhostScriptOperation&) = delete;

    // argv: NUL-terminated UTF-8 strings; the first is the slot Ghostscript reads as its program
    // name. Clears `cancel` and both texts first, blocks until the job ends. Returns 0 on
    // success, else Ghostscript's (negative) error code; gsworker::kWorkerLost when the worker
    // ended without a result (crashed, killed from outside, or stopped by `cancel`),
    // gsworker::kWorkerNotStarted when it could not be started.
    int Run(const std::vector<const char*>& argv);

    // One chunk of standard output / error, exactly as Ghostscript wrote it, called on the
    // thread inside Run. The base versions collect the text and return the chunk's length.
    virtual int OnStdout(const std::string& chunk);
    virtual int OnStderr(const std::string& chunk);

    // The worker program every run starts. Default: "gsworker" in the running executable's
    // folder. A non-empty path replaces it process-wide (tests); an empty one restores it. The
    // calling thread's ready worker is stopped.
    static void SetWorkerPath(const std::wstring& path);
    static std::wstring WorkerPath();

    // While set, Run stops the worker within a poll step (about 50 ms), and the ready one.
    std::atomic<bool> cancel{false};
    // Each run leaves a worker ready for the next run on this thread (a batch). It stays, idle,
    // until that run takes it, a stop, or the thread's end.
    bool keepWorkerReady = false;
    std::string stdoutText;
    std::string stderrText;
    // The errno of the first of the run's writes that found no room (ENOSPC, EDQUOT, EFBIG),
    // as the worker saw it; 0 when none did. Cleared by Run.
    int fullDiskErrno = 0;
};
