#pragma once
// Shown while a page takes a list of paths: runs the page's LoadFiles on a thread of its own
// and shows the current file, its number of the total, a progress bar and the same progress on
// the taskbar button. The page's end message (1335) makes the main window close it; the close
// button, Esc and WM_CLOSE stop it: the cancel flag is set and the page finishes the path it is
// handling, for which the dialog waits kStopWaitMs at most before it ends with 8. A loader still
// busy then (a page stuck in a read) is left to end on its own: it holds only the page and its
// own run record, never the dialog, and the page's next load waits for it on its own thread.
// Named paths (a drop, a hand-off, a picked folder) are expanded and checked on that thread first,
// with the count of files found shown and the same stop; a stop during the walk hands the page
// nothing. A dialog told to hold the files a walk gives does not hand them to the page: it ends
// with 9 and gives them back (the main window asks whether the current page may be left first).
// The page's LoadFiles must only post to the UI thread (1335, 1336), never send: Stop waits
// for it there. Usually a local of the code that runs it; UI thread only (the page's record
// is shared with the worker as ILoadingFilePart describes).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DroppedPaths.h"
#include "ILoadingFilePart.h"
#include "SDlgBase.h"

namespace SOUI {

class SProgress;

// What the loader refused of the named paths before the page saw the list: written on the
// loader's thread before the page's LoadFiles runs (so before the page's end message), read by
// the main window when that message comes.
struct LoadRefusals {
    std::mutex mutex;
    FailureMap failures;  // under mutex
};

// Turns names into the paths a page takes, as ExpandNamedPaths does.
using NamedPathExpander = std::function<bool(const std::vector<std::wstring>& names, std::vector<std::wstring>& paths,
                                             FailureMap& refused, const FoundPathWatch& goOn)>;

class SDlgLoadingFiles : public SDlgBase {
public:
    static constexpr UINT_PTR kRefreshTimerId = 67;
    static constexpr UINT kRefreshMs = 50;
    static constexpr INT_PTR kStoppedCode = 8;
    static constexpr INT_PTR kHeldCode = 9;
    // Posted by the worker to the dialog once it holds the files.
    static constexpr UINT kMsgFilesHeld = 1338;
    static constexpr int kStopWaitMs = 1000;

    // `files` is never empty (the main window opens no dialog for an empty list).
    SDlgLoadingFiles(ILoadingFilePart* record, std::vector<std::wstring> files);
    // `names` (never empty) are expanded by `expand` on the loader's thread before the page takes
    // what they give; what the expansion refuses goes to `refusals`.
    SDlgLoadingFiles(ILoadingFilePart* record, std::vector<std::wstring> names, NamedPathExpander expand,
                     std::shared_ptr<LoadRefusals> refusals);
    // Stops a worker still running (a modal loop that ended unexpectedly), as Stop does.
    ~SDlgLoadingFiles() override;

    // Ends loading and the dialog: asks the page to stop after its current path, waits for it
    // (bounded, see above), clears the taskbar progress and ends with 8.
    void Stop();

    bool IsRunning() const { return m_running != 0; }
    bool HasWorker() const { return m_worker != nullptr; }
    // After Stop: whether the page was given the list (its end message comes, now or later).
    bool HandedToPage() const { return m_handedToPage; }
    // Before DoModal, for named paths: files the expansion gives are held, not handed to the page.
    void HoldFiles() { m_holdFiles = true; }
    // After the dialog ended with kHeldCode: the files it held (empty otherwise).
    std::vector<std::wstring> TakeHeldFiles() { return std::move(m_heldFiles); }

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    struct LoaderRun;

    void OnInitDialog();
    void OnRefreshTimer();
    void ShowIndex(int index, int total);
    void ShowFoundCount(int found);
    // The worker holds the expanded files: ends the dialog with them.
    void OnFilesHeld();

    ILoadingFilePart* m_record;
    std::unique_ptr<std::thread> m_worker;
    std::shared_ptr<LoaderRun> m_run;  // shared with the worker, which may outlive the dialog
    std::vector<std::wstring> m_files;  // the names, while m_expand is set
    NamedPathExpander m_expand;
    std::shared_ptr<LoadRefusals> m_refusals;
    int m_fileCount;  // known once the names are expanded
    bool m_handedToPage = false;
    bool m_holdFiles = false;
    std::vector<std::wstring> m_heldFiles;
    int m_progressValue = 0;
    int m_running = 0;
    SWindow* m_nameLabel = nullptr;
    SWindow* m_indexLabel = nullptr;
    SProgress* m_progressBar = nullptr;
};

}  // namespace SOUI
