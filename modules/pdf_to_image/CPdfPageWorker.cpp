#include "CPdfPageWorker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "DescriptorPath.h"
#include "FileApi.h"
#include "PdfPageSelection.h"
#include "PdfWorkerProtocol.h"
#include "PendingPageOutputs.h"
#include "PipeApi.h"
#include "ProcessApi.h"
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

// A page number as the renderer writes it: decimal, no sign, no leading zero, 1..INT_MAX; 0
// for anything else.
int PageNumberOf(std::wstring_view digits) {
    if (digits.empty() || digits.size() > 10 || digits[0] == L'0' ||
        digits.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
        return 0;
    }
    long long value = 0;
    for (const wchar_t digit : digits) value = value * 10 + (digit - L'0');
    return value <= INT_MAX ? static_cast<int>(value) : 0;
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

// One run's worker: its pipes, the process (killed unless it was seen to end, then reaped), the
// pictures it may ask for and those it asked for.
struct CPdfPageWorker::Worker {
    explicit Worker(const PdfRenderRequest& request)
        : outputs(request.outputFolder, request.extension, request.longPicture),
          longPicture(request.longPicture),
          longPictureName(request.longPicture ? request.longPictureName : std::wstring()),
          countKnown(request.pageCount > 0),
          pages(SelectPageSpans(request.pageCount, request.rangeText)) {
        const auto selected = static_cast<uint64_t>(pages.Count());
        // Long pictures: one, or one per group of pages when the groups are known.
        if (longPicture) {
            const auto group = static_cast<uint64_t>(std::max(request.pagesPerLongPicture, 0));
            if (group == 0) pictures = 1;
            else if (countKnown) pictures = (selected + group - 1) / group;
        } else if (countKnown) {
            pictures = selected;
        }
    }
    ~Worker() {
        if (!ended) runner.Terminate();
    }

    PendingPageOutputs outputs;
    const bool longPicture;
    const std::wstring longPictureName;
    const bool countKnown;
    const SelectedPageSpans pages;  // the pages selected; none when the count is not known
    uint64_t pictures = UINT64_MAX; // the pictures the run makes at most; UINT64_MAX: not known
    std::set<std::wstring> names;  // asked for so far
    size_t unsealed = 0;           // pictures made for it and not sealed yet
    bool finished = false;         // the result record came: nothing may follow it
    bool heard = false;            // the worker wrote anything at all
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
    // A program that is missing or cannot be run is a broken install, not a broken PDF.
    if (StartPiped(worker.runner, WorkerPath(), {std::to_wstring(::getpid()), std::to_wstring(MemoryCap())},
                   worker.records, &worker.answers) != 0) {
        worker.ended = true;  // nothing to stop
        Fail(kNotStartedCode, kNotStarted);
        return {};
    }

    // With the count known, the worker is asked for the selected pages by number: it draws none
    // that this process would not take.
    PdfRenderRequest job = request;
    if (worker.countKnown) job.rangeText = worker.pages.Text();
    std::string record;
    workerio::AppendRecord(record, pdfworker::kJobRecord, JobPayload(job, win32::DescriptorPath(source.get())));
    // A worker that stopped reading before its job still says how it ended (its loader may have
    // refused it).
    const bool sent = Send(worker, record);
    int result = cancel ? -1 : Serve(worker);
    if (!sent) result = -1;
    if (cancel) {
        Fail(CPdfPageRenderer::kFailureCode, CPdfPageRenderer::kUserExit);
        return {};
    }
    if (result != 0) {
        if (!worker.reported) {
            if (!worker.heard && worker.ended && NeverRan(worker)) {
                Fail(kNotStartedCode, kNotStarted);
            } else {
                Fail(CPdfPageRenderer::kFailureCode, worker.tooLarge ? CPdfPageRenderer::kPictureTooLarge
                                                     : worker.ranOut ? CPdfPageRenderer::kOutOfMemory
                                                                     : CPdfPageRenderer::kRenderFailed);
            }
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
            // The result is the last record: a worker that goes on is not served.
            if (worker.finished) return -1;
            switch (record.type) {
            case pdfworker::kBeginRecord:
            case pdfworker::kAheadRecord:
                if (!Answer(worker, record.payload, record.type == pdfworker::kAheadRecord)) return -1;
                break;
            case pdfworker::kSealRecord:
                // Only a picture made and not sealed yet, the first of them, once.
                if (worker.unsealed == 0) return -1;
                worker.outputs.Seal();
                --worker.unsealed;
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
                worker.finished = true;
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
        if (read == PipeRead::kData) worker.heard = true;
    }
    // The output has ended; the worker is exiting. A cancel still cuts a slow exit short.
    while (WaitForSingleObject(worker.runner.GetProcess(), kPollStepMs) == WAIT_TIMEOUT) {
        if (cancel) return -1;
    }
    worker.ended = true;
    // A picture asked for and never sealed is not complete, whatever the result says.
    if (!worker.buffer.empty() || !worker.finished || worker.unsealed != 0) return -1;
    return result;
}

// The worker ended before it ran: the system's loader could not start it (its status is then 126
// or 127, as a shell's for a command it cannot run).
bool CPdfPageWorker::NeverRan(Worker& worker) {
    DWORD status = 0;
    return GetExitCodeProcess(worker.runner.GetProcess(), &status) && (status == 126 || status == 127);
}

// Writes `bytes` to the worker a step at a time, as its records are read: a worker that stops
// reading its input never holds this thread past a cancel.
bool CPdfPageWorker::Send(Worker& worker, const std::string& bytes) {
    std::string_view rest(bytes);
    while (!rest.empty()) {
        if (cancel) return false;
        if (WritePipeWaiting(worker.answers.writeEnd, kPollStepMs, rest) == PipeWrite::kFailed) return false;
    }
    return true;
}

// Only a picture the run makes: a selected page's number as the renderer writes it (any page
// number while the count is not known) or, for long pictures, their name alone or numbered up
// to their count; each once, only once every picture made before is sealed, and no more than the
// run's pictures. Nothing a worker that a crafted picture took over could use to reach another
// folder, name a picture twice or make this process hold more than the run's pictures.
bool CPdfPageWorker::Expected(Worker& worker, const std::wstring& name) {
    return worker.unsealed == 0 && Selected(worker, name);
}

// A picture of the run not made yet, counted as made from now on.
bool CPdfPageWorker::Selected(Worker& worker, const std::wstring& name) {
    if (worker.names.size() >= worker.pictures) return false;
    bool named = false;
    if (worker.longPicture) {
        const std::wstring& joined = worker.longPictureName;
        if (!joined.empty() && std::wstring_view(name).substr(0, joined.size()) == joined) {
            const std::wstring_view suffix = std::wstring_view(name).substr(joined.size());
            const int number = PageNumberOf(suffix);
            named = suffix.empty() ||
                    (worker.pictures > 1 && number > 0 && static_cast<uint64_t>(number) <= worker.pictures);
        }
    } else {
        const int page = PageNumberOf(name);
        named = page > 0 && (!worker.countKnown || worker.pages.Contains(page));
    }
    return named && worker.names.insert(name).second;
}

// Makes the hidden file the worker asks for and tells it the path to write through, or why not;
// asked `ahead`, the files of the selected pages after it too, so that a worker drawing quick
// pages and this thread wake each other once for several pages.
bool CPdfPageWorker::Answer(Worker& worker, const std::string& asked, bool ahead) {
    const std::wstring name = win32::DecodeUtf8(asked);
    if (!Expected(worker, name)) return false;
    errno = 0;
    const std::wstring path = worker.outputs.Begin(name);
    const int err = path.empty() ? (errno != 0 ? errno : EIO) : 0;
    if (!path.empty()) ++worker.unsealed;
    std::string payload = workerio::Int32Payload(err) + win32::EncodeUtf8(path);
    for (int page = PageNumberOf(name); ahead && !path.empty() && !worker.longPicture && worker.countKnown &&
                                        worker.unsealed < static_cast<size_t>(pdfworker::kPicturesAhead);) {
        page = worker.pages.Next(page);
        const std::wstring next = std::to_wstring(page);
        if (page == 0 || !Selected(worker, next)) break;
        const std::wstring made = worker.outputs.Begin(next);
        // The worker asks for it again and hears why it could not be made.
        if (made.empty()) {
            worker.names.erase(next);
            break;
        }
        ++worker.unsealed;
        payload += '\0' + win32::EncodeUtf8(next) + '\0' + win32::EncodeUtf8(made);
    }
    std::string answer;
    workerio::AppendRecord(answer, pdfworker::kAnswerRecord, payload);
    return Send(worker, answer);
}

void CPdfPageWorker::Fail(int code, const wchar_t* message) {
    if (onError) onError(code, message, std::wstring());
}
