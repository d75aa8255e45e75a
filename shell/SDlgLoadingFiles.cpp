#include "SDlgLoadingFiles.h"

#include <chrono>
#include <condition_variable>

#include "CTaskbarHelper.h"
#include "CtrlNames.h"
#include "PathParts.h"
#include "SProgress.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kLoadingFilesLayout = L"LAYOUT:XML_LOADINGFILES";

void SetTaskbarProgress(int done, int total) {
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance()) taskbar->SetProgress(done, total);
}

void ClearTaskbarProgress() {
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance()) taskbar->ClearProgress();
}

}  // namespace

// The walk names a found file on the dialog every this many files; its count goes on each.
constexpr int kFoundNameEvery = 64;

// What a dialog and its worker share: the dialog's stop, the walk's progress, and the end of the
// page's LoadFiles.
struct SDlgLoadingFiles::LoaderRun {
    std::atomic<bool> stopped{false};
    std::atomic<bool> walking{false};
    std::atomic<int> found{0};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;       // under mutex
    bool handed = false;     // under mutex: the page has the list
    bool holdFiles = false;  // set before the worker starts
    HWND dialog = nullptr;   // set before the worker starts
    bool held = false;       // under mutex: the files wait in heldFiles
    std::vector<std::wstring> heldFiles;  // under mutex

    void MarkDone() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
    bool WaitDone(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
    // The dialog's stop; true when the page was given the list before it.
    bool Stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        return handed;
    }
    // The page is given the list unless the dialog was stopped first.
    bool BeginPageLoad() {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) return false;
        handed = true;
        return true;
    }
    // The files are kept for the dialog unless it was stopped first.
    bool Hold(std::vector<std::wstring>& files) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) return false;
        held = true;
        heldFiles = std::move(files);
        return true;
    }
    // The held files, once; empty when none are held.
    std::vector<std::wstring> TakeHeld() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!held) return {};
        held = false;
        return std::move(heldFiles);
    }

    // The names' files, the walk's progress on the record (the page does not use it yet: this
    // loader holds its turn), its refusals kept for the main window.
    std::vector<std::wstring> Expand(ILoadingFilePart* record, const NamedPathExpander& expand,
                                     const std::vector<std::wstring>& names, LoadRefusals& refusals) {
        std::vector<std::wstring> paths;
        FailureMap refused;
        expand(names, paths, refused, [this, record](const std::wstring& path) {
            if (stopped) return false;
            if (found.fetch_add(1) % kFoundNameEvery == 0) {
                std::wstring title = GetFileTitleStd(path);
                std::lock_guard<std::mutex> lock(record->nameMutex);
                record->currentName = std::move(title);
            }
            return true;
        });
        {
            std::lock_guard<std::mutex> lock(refusals.mutex);
            for (auto& [reason, rows] : refused) {
                std::vector<std::wstring>& kept = refusals.failures[reason];
                kept.insert(kept.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
            }
        }
        std::wstring first = paths.empty() ? std::wstring() : GetFileTitleStd(paths.front());
        {
            std::lock_guard<std::mutex> lock(record->nameMutex);
            record->currentName = std::move(first);
        }
        record->currentIndex = 0;
        record->totalCount = static_cast<int>(paths.size());
        walking = false;
        return paths;
    }

    // The worker's body. One LoadFiles at a time per page: a loader left running by an earlier
    // dialog ends first. The record is not touched once LoadFiles has returned.
    static void Load(ILoadingFilePart* record, std::vector<std::wstring> files, NamedPathExpander expand,
                     std::shared_ptr<LoadRefusals> refusals, const std::shared_ptr<LoaderRun>& run,
                     const std::shared_ptr<std::mutex>& turn) {
        bool held = false;
        {
            std::lock_guard<std::mutex> hold(*turn);
            // An earlier loader left behind keeps its cancel until it ends; this run's own stop
            // may come meanwhile, so it is read after the flag is cleared.
            record->cancelRequested = 0;
            if (run->stopped) record->cancelRequested = 1;
            if (expand && !run->stopped) files = run->Expand(record, expand, files, *refusals);
            // Nothing found goes to the page as before, so its end message reports the refusals.
            if (run->holdFiles && !files.empty()) {
                held = run->Hold(files);
            } else if (run->BeginPageLoad()) {
                record->LoadFiles(std::move(files));
            }
        }
        run->MarkDone();
        if (held) ::PostMessageW(run->dialog, kMsgFilesHeld, 0, 0);
    }
};

SDlgLoadingFiles::SDlgLoadingFiles(ILoadingFilePart* record, std::vector<std::wstring> files)
    : SDlgBase(kLoadingFilesLayout), m_record(record), m_files(std::move(files)), m_fileCount(static_cast<int>(m_files.size())) {}

SDlgLoadingFiles::SDlgLoadingFiles(ILoadingFilePart* record, std::vector<std::wstring> names, NamedPathExpander expand,
                                   std::shared_ptr<LoadRefusals> refusals)
    : SDlgBase(kLoadingFilesLayout),
      m_record(record),
      m_files(std::move(names)),
      m_expand(std::move(expand)),
      m_refusals(refusals != nullptr ? std::move(refusals) : std::make_shared<LoadRefusals>()),
      m_fileCount(0) {}

SDlgLoadingFiles::~SDlgLoadingFiles() {
    if (m_running != 0 || m_worker) Stop();
}

BOOL SDlgLoadingFiles::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                            DWORD dwMsgMapID) {
    if (dwMsgMapID == 0) {
        if (msg == WM_INITDIALOG) {
            // The base's initialisation first: the mask-follow timer and the DPI step.
            SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
            OnInitDialog();
            lResult = TRUE;
            return TRUE;
        }
        if (msg == WM_CLOSE) {
            Stop();
            lResult = 0;
            return TRUE;
        }
        if (msg == WM_TIMER && wParam == kRefreshTimerId) OnRefreshTimer();
        if (msg == kMsgFilesHeld) {
            OnFilesHeld();
            lResult = 0;
            return TRUE;
        }
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL SDlgLoadingFiles::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() == EVT_CMD && pEvt->nameFrom == CtrlName(CN_btn_close)) {
        Stop();
        return TRUE;
    }
    return SDlgBase::_HandleEvent(pEvt);
}

void SDlgLoadingFiles::OnInitDialog() {
    m_nameLabel = FindChildByName(CtrlName(CN_labelCurrentFileName));
    m_indexLabel = FindChildByName(CtrlName(CN_labelCurrentFileIndex));
    m_progressBar = FindChildByName2<SProgress>(CtrlName(CN_proProgress));
    const bool walk = static_cast<bool>(m_expand);
    if (m_progressBar != nullptr) {
        if (!walk) m_progressBar->SetRange(0, m_fileCount);
        m_progressBar->SetValue(m_progressValue);
    }
    const std::wstring firstTitle = m_files.empty() ? std::wstring() : GetFileTitleStd(m_files.front());
    {
        std::lock_guard<std::mutex> lock(m_record->nameMutex);
        m_record->currentName = firstTitle;
    }
    m_record->currentIndex = 0;
    m_record->totalCount = m_fileCount;
    if (m_nameLabel != nullptr) m_nameLabel->SetWindowText(SStringW(firstTitle.c_str()));
    if (walk) {
        ShowFoundCount(0);
    } else {
        ShowIndex(0, m_fileCount);
    }
    SetTimer(kRefreshTimerId, kRefreshMs);
    m_run = std::make_shared<LoaderRun>();
    m_run->walking = walk;
    m_run->holdFiles = m_holdFiles && walk;
    m_run->dialog = m_hWnd;
    m_worker = std::make_unique<std::thread>(&LoaderRun::Load, m_record, m_files, m_expand, m_refusals, m_run,
                                             m_record->loaderTurn);
    m_running = 1;
    // How many files a walk gives is not known before it ends.
    if (!walk) SetTaskbarProgress(m_progressValue, m_fileCount);
}

void SDlgLoadingFiles::ShowIndex(int index, int total) {
    if (m_indexLabel == nullptr) return;
    SStringW text;
    text.Format(L"%d/%d", index + 1, total);
    m_indexLabel->SetWindowText(text);
}

void SDlgLoadingFiles::ShowFoundCount(int found) {
    if (m_indexLabel == nullptr) return;
    SStringW text;
    text.Format(L"%d", found);
    m_indexLabel->SetWindowText(text);
}

void SDlgLoadingFiles::OnRefreshTimer() {
    std::wstring name;
    {
        std::lock_guard<std::mutex> lock(m_record->nameMutex);
        name = m_record->currentName;
    }
    if (m_nameLabel != nullptr) m_nameLabel->SetWindowText(SStringW(name.c_str()));
    if (m_run != nullptr && m_run->walking) {
        ShowFoundCount(m_run->found.load());
        return;
    }
    // The walk writes the total before it ends; without one it is the list's length.
    const int total = m_record->totalCount.load();
    if (total != m_fileCount) {
        m_fileCount = total;
        if (m_progressBar != nullptr) m_progressBar->SetRange(0, m_fileCount);
    }
    ShowIndex(m_record->currentIndex.load(), m_fileCount);
    const int loaded = m_record->loadedCount.load();
    if (m_progressBar != nullptr) m_progressBar->SetValue(loaded);
    SetTaskbarProgress(loaded, m_fileCount);
    if (loaded >= m_fileCount) {
        ClearTaskbarProgress();
        KillTimer(kRefreshTimerId);
    }
}

void SDlgLoadingFiles::OnFilesHeld() {
    // A stop came first: nothing is held, the dialog has ended.
    if (!m_worker) return;
    std::vector<std::wstring> files = m_run->TakeHeld();
    if (files.empty()) return;
    // The worker posted this after its last step.
    m_worker->join();
    m_worker.reset();
    m_run.reset();
    m_running = 0;
    m_heldFiles = std::move(files);
    KillTimer(kRefreshTimerId);
    ClearTaskbarProgress();
    EndDialog(kHeldCode);
}

void SDlgLoadingFiles::Stop() {
    m_running = 0;
    if (IsWindow()) KillTimer(kRefreshTimerId);
    ClearTaskbarProgress();
    if (m_worker) {
        // The page checks the flag after the path it is handling, a walk before each file.
        m_handedToPage = m_run->Stop();
        m_record->cancelRequested = 1;
        if (m_run->WaitDone(kStopWaitMs)) {
            m_worker->join();
            m_record->cancelRequested = 0;
        } else {
            // The UI thread never waits for a stuck page; the worker ends by itself.
            m_worker->detach();
        }
        m_worker.reset();
        m_run.reset();
    }
    m_progressValue = 0;
    if (IsWindow()) EndDialog(kStoppedCode);
}

}  // namespace SOUI
