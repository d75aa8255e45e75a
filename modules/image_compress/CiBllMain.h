#pragma once
// The image compression module's business object: owns the settings file, the batch tally and
// the task manager with the image list and the pool; the page forwards every action here.
// One per process (Instance), never destroyed but by tests; UI thread only, pool workers
// report through message 1227.

#include <string>
#include <vector>

#include "CImgTaskManager.h"
#include "CImgTaskResult.h"
#include "CSingleton.h"
#include "CStateUtil.h"
#include "CPageBatchRun.h"
#include "CiFileArgCmps.h"
#include "ExportResultTally.h"
#include "ILoadingFilePart.h"
#include "IImgCompressPage.h"

class CiBllMain : public CSingleton<CiBllMain>, public CStateUtil {
    friend class CSingleton<CiBllMain>;

public:
    static constexpr uint32_t BLL_EXIT_PENDING = 0x01;  // close the window once the pool drained
    static constexpr uint32_t BLL_CONVERTING = 0x02;    // tasks queued, pool not yet idle
    static constexpr uint32_t BLL_BATCH = 0x40;         // the run is a whole-list batch
    static constexpr int kModuleId = 1;

    // 0 refused while converting, 1 otherwise (whatever the answer).
    int RemoveAll();
    // 1 when chosen paths went to the main window (1334), else 0.
    int AddFiles();
    // 1 when at least one folder was chosen (1334 posted, also with no files), else 0.
    int AddFolder();
    // `folder` when given; else the working output folder (its product sub-folder when the
    // global setting asks), created first.
    int OpenOutputDir(HWND owner, const SStringW& folder);
    // Shows the row's output in the file manager, or a toast when it does not exist; true.
    bool OpenItem(int index);
    // True when a row was removed (after the user's yes).
    bool RemoveItemAt(int index);
    // 1 the module may be left (list emptied, settings written), 0 stay.
    int ConfirmSwitch(const std::wstring& targetTitle);
    // 1 the window may close now (settings saved, cache cleaned, list emptied); 0 when workers
    // still live: they are cancelled and the close follows once the pool is idle.
    int ClearCache();

    // The start button: cancels a running batch, else starts one over the whole list.
    void OnStart();
    // Queues one task per row (after the target-size and folder checks).
    void StartConversion();
    // A row's start, cancel or re-run button; the row's new run state.
    int StartItem(int row, const SStringW& path, int runState);
    // Message 1227: the row and the tally take the result, and its usage event goes out. Needs
    // the page (the list it updates); the caller keeps and frees the result.
    void OnItemResult(const CImgTaskResult* result);
    // Message 1956: finishes a pending close, or ends a batch with its summary.
    void OnAllTasksDone();
    // The loading dialog's thread: offers every path to the list in order (no FIFO or device,
    // readable extension, not listed yet, analysed) and files refusals by reason; 1336 per listed file when
    // `notifyEachFile`, 1335 at the end (module 1, or -1 with an empty list).
    void LoadFiles(ILoadingFilePart& part, const std::vector<std::wstring>& paths, bool notifyEachFile, HWND main);
    // One path: an empty text when it was listed, else the reason it was refused.
    std::wstring AcceptLoadedFile(const std::wstring& path, HWND main);

    // What the last summary was (for the page's log and tests).
    ExportSummaryKind lastSummary = ExportSummaryKind::None;

    void SetPage(IImgCompressPage* value) {
        page = value;
        taskMgr.page = value;
    }

    IImgCompressPage* page = nullptr;
    // The summary at the end of a batch is the PDF page's; its tally is this module's.
    CPageBatchRun batch{{L"Image_compression", L"", L""}};
    ExportResultTally& tally = batch.tally;
    CiFileArgCmps fileArgs;
    CImgTaskManager taskMgr;

private:
    CiBllMain();

    // Successes of the run still above their target size, for its report.
    int m_aboveTarget = 0;

    HWND MainHwnd() const;
    // The yes of a two-button question; everything but OK counts as no.
    static bool Ask(const wchar_t* line1, const SStringW& line2 = SStringW());
    static void Tell(const wchar_t* line1, const SStringW& line2 = SStringW());
    // The custom output folder checked (and maybe replaced) before a start; false: refused.
    bool CheckStartFolder();
    // A custom output folder that is missing is created; false (after a box) when it cannot be.
    bool EnsureOutputFolder();
    // A row about to be queued: no progress, output or stale failure from an earlier run.
    void ResetRowForRun(int index, const SStringW& path);
    std::wstring FirstExistingOutput() const;
};
