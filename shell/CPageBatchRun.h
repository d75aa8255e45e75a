#pragma once
// The run side that the feature pages with a mission manager share: the batch and exiting
// flags, the tally of finished files with their usage events, the report at the end of a run,
// the busy mask while a cancel drains, and the wait before the window may close.
// A member of its page. UI thread, except the threads it starts: the cancel wait (detached, it
// reads only the manager's counter, which lives as long as the page) and the exit wait (joined
// on 1145).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConvertItem.h"
#include "ExportResultTally.h"
#include "ExportSummary.h"
#include "WinTypes.h"

class CPageBatchRun {
public:
    // What the usage event of a finished file names ("PDF_compression", "pdf", "pdf").
    struct UsageNames {
        std::wstring functionModule;
        std::wstring exportFormat;
        std::wstring material;
    };

    explicit CPageBatchRun(UsageNames usage) : m_usage(std::move(usage)) {
        tally.Reset();
    }
    ~CPageBatchRun() {
        JoinExitWait();
        JoinCancelWait();
    }
    CPageBatchRun(const CPageBatchRun&) = delete;
    CPageBatchRun& operator=(const CPageBatchRun&) = delete;

    // 1045 for one file: tallied by its result, then its usage event.
    void OnFileFinished(const ConvertItem& item);
    // The same for a row of another shape: `result` is an ItemResult; an empty format or material
    // takes the page's own name.
    struct FinishedFile {
        int result = ResultPending;
        std::wstring sourcePath;
        int errorCode = 0;
        std::wstring errorText;
        std::wstring exportFormat;
        std::wstring material;
    };
    void OnFileFinished(const FinishedFile& file);
    // 1045 for the end of the run: true when the report is due now (no worker left, not closing).
    bool ReportDue(int runningWorkers) const { return runningWorkers == 0 && !exiting; }
    // The report of the tally over `mainWindow` (brought to the front first); its button opens
    // `firstOutput()` (the first row's existing output), or the toast says it is gone; `note`,
    // when given, is a line of the success box. The tally is reset and the run flags cleared
    // afterwards. Returns what was shown. The page shows the run's end before it calls this.
    // While the close question is open the run flags are cleared at once and the report waits
    // until the question is declined (it returns what will show then).
    ExportSummaryKind ShowExportSummary(HWND mainWindow, const std::function<std::wstring()>& firstOutput,
                                        const std::wstring& note = L"");
    // A run of the whole list or of single rows goes on (until its report closes).
    bool Running() const { return batchRunning || rowRunning; }
    // The run has ended and its report is open: nothing of the run changes until it closes.
    bool Reporting() const { return m_reporting; }
    // A run ended: the heap's free memory goes back to the system, once per run (all of it: the
    // program runs with one arena, see UseProgramAllocator). Counted in heapTrims; the debug log
    // gets the arena count.
    void TrimHeap();
    // The toast of an output that is gone.
    static void ShowOutputMissing();
    // A row's running mission was cancelled: the busy mask shows for a second.
    static void MaskForOneSecond();
    // A cancel began: the busy mask shows until `runningWorkers` is 0, waited for on a thread
    // this object keeps and joins (at the latest when it goes).
    void BeginCancelWait(const std::atomic<int>* runningWorkers);
    void JoinCancelWait();

    // The window closes while workers run (the page has posted 1035): a thread waits until
    // `runningWorkers` is 0, then posts 1036 and 1145. The page joins it on 1145.
    void BeginExitWait(const std::atomic<int>* runningWorkers);
    void JoinExitWait();
    bool IsWaitingForExit() const { return m_exitWait != nullptr; }

    // The first of `items`, in order, whose output exists and that has no error; empty when none.
    template <class Item>
    static std::wstring FirstExistingOutput(const std::vector<std::shared_ptr<Item>>& items) {
        return FirstExistingOutput(items, [](const Item& item, int& errorCode, std::wstring& output) {
            std::lock_guard<std::mutex> lock(item.itemMutex);
            errorCode = item.errorCode;
            output = item.outputPath;
        });
    }
    // The same for rows of another shape: `read(item, errorCode, output)` copies the two under
    // the row's lock.
    template <class Item, class Read>
    static std::wstring FirstExistingOutput(const std::vector<std::shared_ptr<Item>>& items, Read&& read) {
        for (const auto& item : items) {
            int errorCode = 0;
            std::wstring output;
            read(*item, errorCode, output);
            if (errorCode == 0 && !output.empty() && OutputExists(output)) return output;
        }
        return L"";
    }

    // Opens an output over `owner`: a folder (a PDF's pictures) opens, a file is shown in its
    // folder; an empty path gets the toast that the file is gone.
    static void OpenOutput(HWND owner, const std::wstring& output);

    ExportResultTally tally;
    bool batchRunning = false;
    bool rowRunning = false;  // a row started by its own button runs
    int heapTrims = 0;
    bool exiting = false;

private:
    static bool OutputExists(const std::wstring& path);

    UsageNames m_usage;
    bool m_reporting = false;
    std::unique_ptr<std::thread> m_exitWait;
    std::unique_ptr<std::thread> m_cancelWait;
    std::shared_ptr<std::atomic<bool>> m_cancelWaitDone;
};
