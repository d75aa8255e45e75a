#pragma once
// Turns the selected pages of one PDF into pictures as CPdfPageRenderer does, but draws them in
// the worker program "pdfworker" beside the executable (PdfWorkerProtocol.h): this process opens
// the source, makes each hidden picture file the worker asks for and names them all once the
// worker is done; it never holds a page's pixels. A stop kills the worker at once, whatever a
// decoder is doing; the worker's address space is capped, and a worker past its cap fails its
// run as out of memory. One worker per run: the next file starts a new one. The worker is not
// trusted: this process never waits on it past a stop (its writes to the worker are watched as
// its reads are), makes only the pictures of the selected pages (the request's page count
// given) or the long pictures, each once and one at a time, and names only pictures the worker
// sealed before its result.
// Used on one thread at a time; `cancel` may be set from any thread. The callbacks run on the
// thread inside Render.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CPdfPageRenderer.h"

class CPdfPageWorker {
public:
    // As CPdfPageRenderer::Render: the pictures' final paths, named only once every one is
    // complete; empty after any failure (reported once through onError) or a cancel.
    std::vector<std::wstring> Render(const PdfRenderRequest& request);

    // A worker program that cannot be started (missing, not executable, or its loader refused
    // it): the install is broken, not the PDF. The code is the PDF compression page's for its
    // engine.
    static constexpr int kNotStartedCode = -1001;
    static constexpr const wchar_t* kNotStarted = L"无法启动渲染引擎";

    std::atomic<bool> cancel{false};
    std::function<void(double percent)> onProgress;
    std::function<void(int code, std::wstring message, std::wstring detail)> onError;

    // The worker program every run starts. Default: "pdfworker" in the running executable's
    // folder. A non-empty path replaces it process-wide (tests); an empty one restores it.
    static void SetWorkerPath(const std::wstring& path);
    static std::wstring WorkerPath();
    // The bytes a worker's address space may take. Default: half the machine's memory, which no
    // valid page at the largest scale reaches. Non-zero replaces it process-wide (tests); 0
    // restores it.
    static void SetMemoryCap(uint64_t bytes);
    static uint64_t MemoryCap();

private:
    struct Worker;
    // Serves the worker's records until it has ended; its result (0 drawn, 1 not), or -1 when it
    // ended without one or was stopped.
    int Serve(Worker& worker);
    static bool Expected(Worker& worker, const std::wstring& name);
    static bool Selected(Worker& worker, const std::wstring& name);
    static bool NeverRan(Worker& worker);
    // `ahead`: the selected pages after the one asked for are made too (a 'B' record).
    bool Answer(Worker& worker, const std::string& asked, bool ahead);
    // False on a cancel or when the worker stopped reading.
    bool Send(Worker& worker, const std::string& bytes);
    void Fail(int code, const wchar_t* message);
};
