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

// What a dialog and its worker share: the dialog's stop, and the end of the page's LoadFiles.
struct SDlgLoadingFiles::LoaderRun {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // under mutex

    void MarkDone() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
    bool WaitDone(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }

    // The worker's body. One LoadFiles at a time per page: a loader left running by an earlier
    // dialog ends first. The record is not touched once LoadFiles has returned.
    static void Load(ILoadingFilePart* record, std::vector<std::wstring> files,
                     const std::shared_ptr<LoaderRun>& run, const std::shared_ptr<std::mutex>& turn) {
        {
            std::lock_guard<std::mutex> hold(*turn);
            // An earlier loader left behind keeps its cancel until it ends; this run's own stop
            // may come meanwhile, so it is read after the flag is cleared.
            record->cancelRequested = 0;
            if (run->stopped) record->cancelRequested = 1;
            if (!run->stopped) record->LoadFiles(std::move(files));
        }
        run->MarkDone();
    }
};

SDlgLoadingFiles::SDlgLoadingFiles(ILoadingFilePart* record, std::vector<std::wstring> files)
    : SDlgBase(kLoadingFilesLayout), m_record(record), m_files(std::move(files)), m_fileCount(static_cast<int>(m_files.size())) {}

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
    if (m_progressBar != nullptr) {
        m_progressBar->SetRange(0, m_fileCount);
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
    ShowIndex(0, m_fileCount);
    SetTimer(kRefreshTimerId, kRefreshMs);
    m_run = std::make_shared<LoaderRun>();
    m_worker = std::make_unique<std::thread>(&LoaderRun::Load, m_record, m_files, m_run, m_record->loaderTurn);
    m_running = 1;
    SetTaskbarProgress(m_progressValue, m_fileCount);
}

void SDlgLoadingFiles::ShowIndex(int index, int total) {
    if (m_indexLabel == nullptr) return;
    SStringW text;
    text.Format(L"%d/%d", index + 1, total);
    m_indexLabel->SetWindowText(text);
}

void SDlgLoadingFiles::OnRefreshTimer() {
    std::wstring name;
    {
        std::lock_guard<std::mutex> lock(m_record->nameMutex);
        name = m_record->currentName;
    }
    if (m_nameLabel != nullptr) m_nameLabel->SetWindowText(SStringW(name.c_str()));
    // totalCount is written by the UI thread only, before the worker starts.
    ShowIndex(m_record->currentIndex.load(), m_record->totalCount);
    const int loaded = m_record->loadedCount.load();
    if (m_progressBar != nullptr) m_progressBar->SetValue(loaded);
    SetTaskbarProgress(loaded, m_fileCount);
    if (loaded >= m_fileCount) {
        ClearTaskbarProgress();
        KillTimer(kRefreshTimerId);
    }
}

void SDlgLoadingFiles::Stop() {
    m_running = 0;
    if (IsWindow()) KillTimer(kRefreshTimerId);
    ClearTaskbarProgress();
    if (m_worker) {
        // The page checks the flag after the path it is handling.
        m_run->stopped = true;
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
