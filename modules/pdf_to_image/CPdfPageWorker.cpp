#include "CPdfPageWorker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>

#include "DescriptorPath.h"
#include "FileApi.h"
#include "PdfWorkerProtocol.h"
#include "PendingPageOutputs.h"
#include "PipeApi.h"
#include "ProcessRunner.h"
#include "ScopedFd.h"
#include "SourceFile.h"
#include "SyncApi.h"
#include "Utf.h"
#include "WorkerProgramPath.h"

namespace {

// How long one wait for the worker lasts before `cancel` is looked at again.
constexpr int kPollStepMs = 50;

WorkerProgramPath& Program() {
    static WorkerProgramPath program(L"pdfworker");
    return program;
}

// A cap set for tests; 0: none set.
std::atomic<uint64_t> g_cap{0};

uint64_t HalfTheMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

bool WriteAll(HANDLE pipe, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string JobPayload(const PdfRenderRequest& request, const std::string& source) {
    std::vector<std::string> fields(pdfworker::kJobFields);
    fields[pdfworker::kSource] = source;
    fields[pdfworker::kExtension] = win32::EncodeUtf8(request.extension);
    fields[pdfworker::kLongPictureName] = win32::EncodeUtf8(request.longPictureName);
    fields[pdfworker::kDpi] = std::to_string(request.dpi);
    fields[pdfworker::kLongPicture] = request.longPicture ? "1" : "0";
    fields[pdfworker::kJoinHorizontally] = request.joinHorizontally ? "1" : "0";
    fields[pdfworker::kPagesPerLongPicture] = std::to_string(request.pagesPerLongPicture);
    fields[pdfworker::kRangeText] = win32::EncodeUtf8(request.rangeText);
    return workerio::StringsPayload(fields);
}

// The renderer's own words for `said`; a worker that a crafted picture took over says anything.
const wchar_t* RendererWords(const std::wstring& said) {
    for (const wchar_t* words :
         {CPdfPageRenderer::kParseFailed, CPdfPageRenderer::kRenderFailed, CPdfPageRenderer::kLoadPageFailed,
          CPdfPageRenderer::kSaveFailed, CPdfPageRenderer::kDiskFull, CPdfPageRenderer::kPictureTooLarge,
          CPdfPageRenderer::kJpegTooLarge, CPdfPageRenderer::kOutOfMemory}) {
        if (said == words) return words;
    }
    return CPdfPageRenderer::kRenderFailed;
}

}  // namespace

// One run's worker: its pipes, the process (killed unless it was seen to end, then reaped) and
// the pictures it asked for.
struct CPdfPageWorker::Worker {
    explicit Worker(const PdfRenderRequest& request)
        : outputs(request.outputFolder, request.extension),
          longPictureName(request.longPicture ? request.longPictureName : std::wstring()) {}
    ~Worker() {
        if (!ended) runner.Terminate();
    }

    PendingPageOutputs outputs;
    const std::wstring longPictureName;
    std::set<std::wstring> names;  // asked for so far
    PipeHandles records;
    PipeHandles answers;
    ProcessRunner runner;
    std::string buffer;  // record bytes read but not taken yet
    bool ended = false;
    bool ranOut = false;    // an allocation of the worker's met its cap
    bool tooLarge = false;  // a picture's decoder asked for more than the picture can need
    bool reported = false;  // a failure went to onError
};

void CPdfPageWorker::SetWorkerPath(const std::wstring& path) { Program().Set(path); }

std::wstring CPdfPageWorker::WorkerPath() { return Program().Get(); }

void CPdfPageWorker::SetMemoryCap(uint64_t bytes) { g_cap = bytes; }

uint64_t CPdfPageWorker::MemoryCap() {
    const uint64_t set = g_cap;
    return set != 0 ? set : HalfTheMemory();
}

std::vector<std::wstring> CPdfPageWorker::Render(const PdfRenderRequest& request) {
    // A cancel set before the call stops it too, as the renderer's does.
    if (cancel) {
        Fail(CPdfPageRenderer::kFailureCode, CPdfPageRenderer::kUserExit);
        return {};
    }
    // Only a regular file is handed over: a FIFO named like a PDF would block the worker. The
    // worker reads the file this descriptor holds, whatever is put under its name meanwhile.
    const win32::ScopedFd source(win32::OpenSourceFile(win32::PathToNative(request.sourcePath)));
    if (!source.valid()) {
        Fail(CPdfPageRenderer::kFailureCode, CPdfPageRenderer::kParseFailed);
        return {};
    }
    Worker worker(request);
    if (StartPiped(worker.runner, WorkerPath(), {std::to_wstring(::getpid()), std::to_wstring(MemoryCap())},
                   worker.records, &worker.answers) != 0) {
        worker.ended = true;  // nothing to stop
        Fail(CPdfPageRenderer::kFailureCode, CPdfPageRenderer::kRenderFailed);
        return {};
    }

    std::string job;
    workerio::AppendRecord(job, pdfworker::kJobRecord, JobPayload(request, win32::DescriptorPath(source.get())));
    const int result = WriteAll(worker.answers.writeEnd, job) ? Serve(worker) : -1;
    if (cancel) {
        Fail(CPdfPageRenderer::kFailureCode, CPdfPageRenderer::kUserExit);
        return {};
    }
    if (result != 0) {
        if (!worker.reported) {
            Fail(CPdfPageRenderer::kFailureCode, worker.tooLarge ? CPdfPageRenderer::kPictureTooLarge
                                                 : worker.ranOut ? CPdfPageRenderer::kOutOfMemory
                                                                 : CPdfPageRenderer::kRenderFailed);
        }
        return {};
    }
    int err = 0;
    std::vector<std::wstring> paths = worker.outputs.CommitAll(err);
    if (paths.empty()) Fail(CPdfPageRenderer::kSaveFailureCode, CPdfPageRenderer::SaveFailureText(err));
    return paths;
}

int CPdfPageWorker::Serve(Worker& worker) {
    int result = -1;
    for (;;) {
        if (cancel) return -1;
        size_t offset = 0;
        workerio::Record record;
        workerio::Take take;
        while ((take = workerio::TakeRecord(worker.buffer, offset, record, pdfworker::kFromWorker,
                                            pdfworker::kMaxPayload)) == workerio::Take::kRecord) {
            switch (record.type) {
            case pdfworker::kBeginRecord:
                if (!Answer(worker, record.payload)) return -1;
                break;
            case pdfworker::kSealRecord:
                worker.outputs.Seal();
                break;
            case pdfworker::kProgressRecord: {
                // A percent, whatever the text says: rows turn it into whole numbers.
                const double percent = std::strtod(record.payload.c_str(), nullptr);
                if (onProgress && percent >= 0) onProgress(std::min(percent, 100.0));
                break;
            }
            case pdfworker::kMemoryRecord:
                worker.ranOut = true;
                break;
            case pdfworker::kRefusedRecord:
                worker.tooLarge = true;
                break;
            case pdfworker::kFailureRecord: {
                int code = 0;
                if (!workerio::ReadInt32(record.payload, code)) return -1;
                const wchar_t* words = RendererWords(win32::DecodeUtf8(std::string_view(record.payload).substr(4)));
                // A refused picture, or under the cap a decoder that found no memory, fails the
                // page; that is the reason.
                const bool page = code != CPdfPageRenderer::kSaveFailureCode;
                if (!worker.reported) {
                    Fail(code, page && worker.tooLarge ? CPdfPageRenderer::kPictureTooLarge
                               : page && worker.ranOut ? CPdfPageRenderer::kOutOfMemory
                                                       : words);
                }
                worker.reported = true;
                break;
            }
            default:  // kResultRecord
                if (!workerio::ReadInt32(record.payload, result)) return -1;
                break;
            }
        }
        if (take == workerio::Take::kMalformed) return -1;
        worker.buffer.erase(0, offset);
        // Waits a step at a time: a pipe read blocks, and `cancel` must be seen while the worker
        // is silent.
        const PipeRead read = ReadPipeWaiting(worker.records.readEnd, kPollStepMs, worker.buffer);
        if (read == PipeRead::kEnd) break;
        if (read == PipeRead::kFailed) return -1;
    }
    // The output has ended; the worker is exiting. A cancel still cuts a slow exit short.
    while (WaitForSingleObject(worker.runner.GetProcess(), kPollStepMs) == WAIT_TIMEOUT) {
        if (cancel) return -1;
    }
    worker.ended = true;
    return worker.buffer.empty() ? result : -1;
}

// A page's number, or the long pictures' name alone or numbered: nothing a worker that a crafted
// picture took over could use to reach another folder or name a picture twice.
bool CPdfPageWorker::Expected(Worker& worker, const std::wstring& name) {
    std::wstring_view digits = name;
    const std::wstring& joined = worker.longPictureName;
    if (!joined.empty() && digits.substr(0, joined.size()) == joined) digits.remove_prefix(joined.size());
    const bool numbered = !digits.empty() && digits.size() <= 10 &&
                          digits.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    const bool named = numbered || (!joined.empty() && name == joined);
    return named && worker.names.insert(name).second;
}

// Makes the hidden file the worker asks for and tells it the path to write through, or why not.
bool CPdfPageWorker::Answer(Worker& worker, const std::string& asked) {
    const std::wstring name = win32::DecodeUtf8(asked);
    if (!Expected(worker, name)) return false;
    errno = 0;
    const std::wstring path = worker.outputs.Begin(name);
    const int err = path.empty() ? (errno != 0 ? errno : EIO) : 0;
    std::string answer;
    workerio::AppendRecord(answer, pdfworker::kAnswerRecord, workerio::Int32Payload(err) + win32::EncodeUtf8(path));
    return WriteAll(worker.answers.writeEnd, answer);
}

void CPdfPageWorker::Fail(int code, const wchar_t* message) {
    if (onError) onError(code, message, std::wstring());
}
