/*
 * Gathers the outcome of each finished file, reports the whole run in a dialog, and masks the main
 * window while workers stop. OnFileFinished feeds the tally, the debug output and the usage
 * statistics; ShowExportSummary reads that tally once the run is over, then clears it for the
 * next. The cancel and exit waits each watch a worker count on a thread of their own and answer by
 * posting to the main window, so the count they are given must outlive the wait.
 */
#include "CPageBatchRun.h"

#include <malloc.h>

#include <mutex>

#include "DebugOutput.h"
#include "FileApi.h"
#include "FileOps.h"
#include "MainWindowHandle.h"
#include "PageHelpers.h"
#include "ProgramAllocator.h"
#include "SApplication.h"
#include "SDlgErrorResult.h"
#include "SDlgMain.h"
#include "SDlgTipH.h"
#include "SDlgToastOwn.h"
#include "UsageStatistics.h"
#include "WideFormat.h"
#include "WindowOps.h"
#include "WinUser.h"

using namespace SOUI;

void CPageBatchRun::OnFileFinished(const ConvertItem& item) {
    FinishedFile file;
    file.result = item.result.load();
    file.sourcePath = item.sourcePath;
    {
        // Guards only the two error fields; result is read atomically. The lock ends before the
        // other overload runs, so logging and statistics never hold up a thread that needs the
        // item.
        std::lock_guard<std::mutex> lock(item.itemMutex);
        file.errorCode = item.errorCode;
        file.errorText = item.errorText;
    }
    OnFileFinished(file);
}

void CPageBatchRun::OnFileFinished(const FinishedFile& file) {
    if (file.result == ResultSucceeded) {
        tally.AddSuccess(file.sourcePath);
    } else if (file.result == ResultCancelled) {
        // Cancelled files have their own count, yet they still go to the statistics below, with
        // succeeded false. Any result that is neither success nor cancellation is a failure.
        tally.AddCancelled(file.sourcePath);
    } else {
        tally.AddFailure(file.sourcePath, file.errorText);
    }
    OutputDebugStringW(win32::FormatW(L"file finished: result %d, code %d, reason \"%s\": %s\n", file.result,
                                      file.errorCode, file.errorText, file.sourcePath)
                           .c_str());
    FinishedFileUsage usage;
    usage.functionModule = m_usage.functionModule;
    // A file's own format and material win; the page's values fill in when they are empty, as they
    // do for files reported through the ConvertItem overload.
    usage.exportFormat = file.exportFormat.empty() ? m_usage.exportFormat : file.exportFormat;
    usage.materialPhonology = file.material.empty() ? m_usage.material : file.material;
    usage.succeeded = file.result == ResultSucceeded;
    usage.errorCode = file.errorCode;
    usage.errorText = file.errorText;
    SendFinishedFileUsage(usage);
}

ExportSummaryKind CPageBatchRun::ShowExportSummary(HWND mainWindow, const std::function<std::wstring()>& firstOutput,
                                                   const std::wstring& note) {
    (void)ActivateWindow(mainWindow);
    int succeeded = 0;
    int failed = 0;
    int cancelled = 0;
    FailureMap failures;
    {
        // Copied out so that the mutex is not held while a modal dialog below runs its message
        // loop.
        std::lock_guard<std::mutex> lock(tally.mutex);
        succeeded = tally.succeeded;
        failed = tally.failed;
        cancelled = tally.cancelled;
        failures = tally.failures;
    }
    const ExportSummaryKind kind = DecideExportSummary(succeeded, failed, cancelled);
    // The close question is open: a report over it would go with it. The run is over; its
    // report waits until the question is declined.
    if (SDlgMain* main = SDlgMain::GetInstance(); main != nullptr && main->IsAskingToClose()) {
        batchRunning = false;
        rowRunning = false;
        // The tally is not reset on this path, because the postponed call counts from it again.
        // The lambda keeps its own copies of the note and of firstOutput, since the caller's are
        // gone by then.
        main->ReportAfterCloseQuestion(
            [this, mainWindow, firstOutput, note] { (void)ShowExportSummary(mainWindow, firstOutput, note); });
        return kind;
    }
    OutputDebugStringW(win32::FormatW(L"run ended: %d succeeded, %d failed, %d cancelled; report %d: %s\n", succeeded,
                                      failed, cancelled, static_cast<int>(kind),
                                      kind == ExportSummaryKind::Succeeded
                                          ? note
                                          : ExportSummaryHeadline(kind, succeeded, failed, cancelled))
                           .c_str());
    bool open = false;
    // Stays true while a report dialog is up, as its message loop can let other code of the page
    // run meanwhile. A kind that matches neither branch shows no dialog and goes straight to the
    // reset.
    m_reporting = true;
    if (kind == ExportSummaryKind::Succeeded) {
        // The layout's own button caption ("前往导出文件夹") stays.
        SDlgTipH box(SDlgTipH::kTypeExportDone, SStringW(note.c_str()), L"", Tr(L"导出成功"), L"确认", L"取消");
        open = box.DoModal(mainWindow) == 1;
    } else if (kind == ExportSummaryKind::Failed || kind == ExportSummaryKind::Partly) {
        const int mode = kind == ExportSummaryKind::Failed ? SDlgErrorResult::kExportFailed : SDlgErrorResult::kExportPartly;
        SDlgErrorResult dialog(mode, ExportSummaryHeadline(kind, succeeded, failed, cancelled).c_str(), failures, L"",
                               Tr(L"提示"));
        const int end = dialog.DoModal(mainWindow);
        // A run in which everything failed has no output to open, so the dialog's result counts
        // only for a partial one.
        open = kind == ExportSummaryKind::Partly && end == 1;
    }
    m_reporting = false;
    // The path is asked for only after the dialog has closed. An empty function gives an empty
    // path, which ends in the toast about missing output.
    if (open) OpenOutput(mainWindow, firstOutput ? firstOutput() : std::wstring());
    tally.Reset();
    // On this path the run counts as running until its report is closed and the output has been
    // opened.
    batchRunning = false;
    rowRunning = false;
    return kind;
}

void CPageBatchRun::TrimHeap() {
    // A run's frames, pictures and engine contexts are freed by then, but glibc keeps what its
    // arenas held: without this the process stays at the peak of its largest run.
    (void)malloc_trim(0);
    ++heapTrims;
    OutputDebugStringW(win32::FormatW(L"heap trimmed: %d malloc arenas\n", MallocArenaCount()).c_str());
}

void CPageBatchRun::ShowOutputMissing() {
    SDlgToastOwn::Instance().Show(Tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径"), L"");
}

void CPageBatchRun::OpenOutput(HWND owner, const std::wstring& output) {
    if (output.empty()) {
        ShowOutputMissing();
        return;
    }
    // False for a missing path too, so that case takes the file branch.
    if (PathIsDirectoryW(output.c_str())) {
        OpenFolderInExplorer(owner, output.c_str());
    } else {
        ShowFileInExplorer(owner, output.c_str());
    }
}

// True for a folder as well as for a file.
bool CPageBatchRun::OutputExists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

void CPageBatchRun::MaskForOneSecond() {
    PostMessageW(MainWindowHandle(), SDlgMain::kMsgShowMask, 0, 0);
    // Started after the mask was posted, so the unmasking cannot overtake it. The function takes
    // no arguments, so the detached thread holds no pointer to this object.
    std::thread(UnmaskAfterOneSecond).detach();
}

void CPageBatchRun::BeginCancelWait(const std::atomic<int>* runningWorkers) {
    // A wait still running keeps its mask up until the same workers stop.
    if (m_cancelWait && !m_cancelWaitDone->load()) return;
    // Reached only with no wait or a finished one. The old thread has to be joined before its
    // object is replaced: destroying a joinable std::thread terminates the program.
    JoinCancelWait();
    PostMessageW(MainWindowHandle(), SDlgMain::kMsgShowMask, 0, 0);
    // Each wait gets a new flag, shared with its thread, which therefore needs nothing from this
    // object.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_cancelWaitDone = done;
    m_cancelWait = std::make_unique<std::thread>([runningWorkers, done] {
        WaitWorkersThenUnmask(runningWorkers);
        // The thread's last step, so whoever sees the flag set can join almost at once.
        done->store(true);
    });
}

void CPageBatchRun::JoinCancelWait() {
    if (!m_cancelWait) return;
    // A worker may be sending its 1045 to this thread: answer it while the wait ends.
    const std::shared_ptr<std::atomic<bool>> done = m_cancelWaitDone;
    // A plain join here could hang: the worker would wait in SendMessageW for this thread, the
    // wait thread for the worker, and this thread for the wait thread.
    win32::WaitServingSentMessages([&done] { return done->load(); });
    if (m_cancelWait->joinable()) m_cancelWait->join();
    m_cancelWait.reset();
}

void CPageBatchRun::BeginExitWait(const std::atomic<int>* runningWorkers) {
    JoinExitWait();
    m_exitWait = std::make_unique<std::thread>([runningWorkers] {
        WaitWorkersThenUnmask(runningWorkers);
        // Posted after the unmasking, when the workers have stopped, so the close it asks for does
        // not meet a running mission.
        PostMessageW(MainWindowHandle(), SDlgMain::kMsgCloseAfterStop, 0, 0);
    });
}

void CPageBatchRun::JoinExitWait() {
    if (!m_exitWait) return;
    if (m_exitWait->joinable()) m_exitWait->join();
    // Cleared so that a second call returns at once.
    m_exitWait.reset();
}
