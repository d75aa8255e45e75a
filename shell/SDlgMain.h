#pragma once
// The program's main window: caption part, home page with one card per feature, module page
// with the feature tabs over the five feature pages, bottom part. It owns the module registry,
// switches between home and modules, hands the messages it does not answer itself to its
// registered parts, and runs the close handshake with the current module.
// One per process (Instance); made and deleted by start-up. UI thread only, except the pending
// arguments, which are guarded by their own lock.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IFileDropHandler.h"
#include "ILoadingFilePart.h"
#include "SDlgBaseWnd.h"

class CHandOffServer;
class CModuleRegistry;
class IModulePart;
class SPartCaption;
class SPartBottom;
class SDlgMoDal;
class CDropTarget;

namespace SOUI {
class SCtrlPart;
class STabCtrl;
class SDlgLoadingFiles;
class SDlgTipChina;
struct LoadRefusals;
}  // namespace SOUI

class SDlgMain : public SOUI::SDlgBaseWnd, public IFileDropHandler {
public:
    // Messages the main window answers itself.
    static constexpr UINT kMsgShowMask = 1035;
    static constexpr UINT kMsgHideMask = 1036;
    static constexpr UINT kMsgSwitchModule = 1037;
    static constexpr UINT kMsgStartupDone = 1165;
    static constexpr UINT kMsgShowNormal = 1246;
    static constexpr UINT kMsgModuleSwitched = 1337;
    // Path list (new heap std::vector<std::wstring>, the receiver owns it), module id.
    static constexpr UINT kMsgLoadFiles = 1334;
    // Address of the page's failure map, module id or -1.
    static constexpr UINT kMsgLoadFilesDone = 1335;
    static constexpr UINT kMsgFileLoaded = 1336;
    // Reason under which dropped names that cannot be read whole are reported.
    static constexpr const wchar_t* kReasonUnreadableName = L"文件路径过长或无法读取";
    // Reason under which a named folder that gives no file at all is reported.
    static constexpr const wchar_t* kReasonNoFileToLoad = L"没有可识别的文件格式";
    // wParam kPendingArgsRaise: a later instance started, raise the window even without files.
    static constexpr UINT kMsgPendingArgs = 1345;
    static constexpr WPARAM kPendingArgsRaise = 1;
    // Launches waiting at most; a launch beyond them is refused, and its launcher says so. A
    // waiting launch holds its two arguments; its list file waits on disk.
    static constexpr size_t kMaxPendingLaunches = 4096;
    // A module's stop has drained; the module answers it while current.
    static constexpr UINT kMsgCloseAfterStop = 1145;
    // Card ids are 100 + module id, tab button ids 1000 + module id; "btn_back" is 1000.
    static constexpr int kCardIdBase = 100;
    static constexpr int kTabIdBase = 1000;
    // While a load waits for a page's earlier loader to end, this timer looks again.
    static constexpr UINT_PTR kLoadRetryTimerId = 1334;
    static constexpr UINT kLoadRetryMs = 100;

    // Creates, initialises and shows the window on first call (minimised with two or more
    // arguments, which wait as pending arguments); later calls only pass such arguments on.
    static SDlgMain* Instance(std::vector<std::wstring> arguments);
    // The instance, or null before Instance made it and after DeleteInstance.
    static SDlgMain* GetInstance();
    // Start-up, after the message loop: deletes the instance.
    static void DeleteInstance();

    ~SDlgMain() override;

    // Shows module `id` (1 to 10) with `argument` for its OnActivate; nothing when its tab is
    // already checked or the registry refuses.
    void SwitchModule(int id, LPARAM argument);
    // The close request: confirmation, work folders removed, the current module asked to stop.
    void OnClose();
    // The close as after a confirmed request, without asking (the session ends, a `kill`); nothing
    // while a close is already under way.
    void CloseWithoutAsking();
    // The close question is open.
    bool IsAskingToClose() const { return m_pCloseQuestion != nullptr; }
    // A run ended while the close question was open (a report over it would go with it): `report`
    // runs once the question is declined and is dropped when the close goes on. A question that
    // said a conversion would stop is asked again once none runs.
    void ReportAfterCloseQuestion(std::function<void()> report);
    LRESULT OnInitDialog();
    // The event map; true when the event was handled (and consumed).
    bool OnEvent(SOUI::EventArgs* pEvt);
    // The window-message map; true when handled.
    bool ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    // Queues the arguments of a launch (command word, list-file name) and takes its list file
    // (TakeListFile), so the name is free again once this returns. The answer for its launcher:
    // kHandOffTaken, also for fewer than two items (not queued); kHandOffRefusedBusy, with nothing
    // taken, when kMaxPendingLaunches wait already; kHandOffRefusedNoList when no list was there to
    // take.
    char SetPendingArgs(std::vector<std::wstring> arguments);
    // The launches waiting, oldest first.
    std::deque<std::vector<std::wstring>> GetPendingArgs() const;
    // Message 1345: raises the window when asked, then runs the waiting launches in arrival order,
    // each loading its list file's paths into the named page. While a modal dialog is open or a
    // load is under way they wait (the window is only raised) and are looked at again on a timer,
    // so no question is ever stacked on another dialog and each load ends before the next launch.
    void ProcessPendingArgs(bool raiseAlways = false);
    // The accept thread: a later instance's arguments join the queue as SetPendingArgs queues
    // them; fewer than two ask only for a raise. At most one 1345 is pending. The answer for the
    // later instance: kHandOffTaken once the launch waits with its list taken, else the refusal
    // (too many wait, or the close has begun).
    char OnHandOffFrame(std::vector<std::wstring> arguments);

    // IFileDropHandler: the main window takes drops only through its cards.
    void OnDrop(HDROP hDrop) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    // The drop handlers of the home cards and of the pages: the dropped names go to module `id`
    // as PostLoadFiles posts them; names that cannot be read whole are reported with the page's
    // own failures.
    void LoadDroppedFiles(HDROP hDrop, int id);
    // Posts 1334 for `names` (a drop, a hand-off, picked folders): the loading dialog expands and
    // checks them on its own thread before the page takes the files they give; `unreadable` and
    // what the expansion refuses are reported with the failures of that load.
    void PostLoadFiles(std::unique_ptr<std::vector<std::wstring>> names, std::vector<std::wstring> unreadable, int id);
    // Posts 1334 for launches' list files `names` in `folder`, one load: the loading dialog reads
    // them and expands their names on its own thread; when they give files for another page than the
    // current one, that page is asked once whether it may be left before they are handed over.
    void PostLoadListFiles(const std::wstring& folder, std::vector<std::wstring> names, int id);
    // Message 1334: loads `paths` into module `id` through the loading dialog; a request that
    // arrives while one loads waits for it. Takes ownership of `paths`.
    LRESULT OnLoadFiles(std::vector<std::wstring>* paths, int id);
    // Message 1335: closes the loading dialog, shows what failed, switches to module `id`.
    LRESULT OnLoadFilesDone(const FailureMap* failures, int id);
    // WM_SIZING and WM_MOVING: the busy mask stays 7 pixels inside the window's rectangle.
    void KeepMaskInside(const RECT& rc);

    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    CModuleRegistry* GetModuleRegistry() const { return m_pRegistry; }
    SOUI::SCtrlPart* GetCaptionPartWnd() const { return m_pCaptionPartWnd; }
    SOUI::SCtrlPart* GetBottomPartWnd() const { return m_pBottomPartWnd; }
    SPartCaption* GetCaption() const { return m_pCaption; }
    SPartBottom* GetBottom() const { return m_pBottom; }
    int GetCurrentModuleId() const { return m_nCurrentModuleId; }
    bool IsClosing() const { return m_bClosing; }
    bool IsReady() const { return m_bReady; }
    SOUI::STabCtrl* GetHomeTab() const { return m_pTabHome; }
    SOUI::STabCtrl* GetModuleTab() const { return m_pTabModule; }
    SDlgMoDal* GetBusyMask() const { return m_pMask.get(); }
    int GetMaskDepth() const { return m_nMaskDepth; }
    SOUI::SDlgLoadingFiles* GetLoadingDialog() const { return m_pLoadingDlg; }

private:
    SDlgMain();

    void OnModuleButtonClick(SOUI::EventArgs* pEvt);
    bool OnCardStartClick(SOUI::EventArgs* pEvt);
    void OnBackClick();
    void OnCardHover(SOUI::SWindow* card, bool hover);
    void OnSize(UINT sizeType);
    // The confirmation box of the close request; true when confirmed.
    bool ConfirmClose();
    void DeleteWorkFolders() const;
    void CreateBusyMask();
    void RegisterCardDropTargets();
    // The home card under the last drop point, or else the top-most widget there that takes
    // mouse messages.
    SOUI::SWindow* WidgetAtDropPoint() const;
    void ShowImportFailures(const FailureMap& failures) const;
    struct NamedList;
    // Runs the loading dialog of `paths` (names or a list file to expand when `named`) for module `id`.
    void RunLoadingDialog(IModulePart* module, int id, const std::vector<std::wstring>& paths, NamedList* named);
    // Runs `dialog` modally as the loading dialog.
    void RunModalLoading(SOUI::SDlgLoadingFiles& dialog);
    // Runs the next waiting load request, if any.
    void PostNextLoad();
    // The page of module `id`, or null.
    IModulePart* LoadTarget(int id) const;
    // The retry timer: posts the waiting load once its page's earlier loader has ended.
    void RetryWaitingLoad();
    // The hand-off socket, when this process holds the single-instance lock.
    void StartHandOffServer();
    void RaiseWindow();
    // Posts 1345 unless one is already pending.
    void PostPendingArgs();
    // What held launches back has ended (the last dialog closed, a load ended): posts 1345 when
    // launches wait. Waiting launches are run from these ends, never looked at on a timer.
    void ResumeWaitingLaunches();
    // A modal dialog is open or a load is queued or running: launches must wait.
    bool LaunchesMustWait() const;
    // Runs the oldest waiting launch together with every other waiting for its page, as one load;
    // false when none was waiting.
    bool RunNextLaunch(bool& raised, bool& loadPosted);

    // What comes with a list of names to expand.
    struct NamedList {
        std::vector<std::wstring> unreadable;  // names that could not be read
        std::wstring listFolder;               // set: the names are a launch's list file there
    };
    void PostNamed(std::unique_ptr<std::vector<std::wstring>> names, NamedList named, int id);

    struct LoadRequest {
        std::unique_ptr<std::vector<std::wstring>> paths;
        int id;
    };

    SOUI::SCtrlPart* m_pCaptionPartWnd = nullptr;
    SOUI::SWND m_captionSwnd = 0;  // to tell whether the caption window still lives
    SOUI::SCtrlPart* m_pBottomPartWnd = nullptr;
    SPartCaption* m_pCaption = nullptr;  // owned
    SPartBottom* m_pBottom = nullptr;    // owned
    SOUI::SWND m_bottomSwnd = 0;         // to tell whether the bottom window still lives
    int32_t m_nMaskDepth = 0;
    bool m_bLayoutReady = false;
    SOUI::SWindow* m_pHovered = nullptr;
    bool m_bClosing = false;
    SOUI::SDlgTipChina* m_pCloseQuestion = nullptr;  // while it is open
    bool m_bAskedWhileConverting = false;            // it says a conversion will stop
    std::vector<std::function<void()>> m_reportsAfterCloseQuestion;
    int32_t m_nCurrentModuleId = 1;
    SOUI::STabCtrl* m_pTabHome = nullptr;
    SOUI::STabCtrl* m_pTabModule = nullptr;
    CModuleRegistry* m_pRegistry = nullptr;  // made at initialisation, lives with the process
    mutable std::mutex m_argsMutex;
    std::deque<std::vector<std::wstring>> m_pendingArgs;  // under m_argsMutex, oldest first
    std::atomic<bool> m_bReady{false};  // read by the accept thread
    std::atomic<bool> m_argsPosted{false};      // a 1345 is in the queue
    std::atomic<bool> m_raiseRequested{false};  // a later instance started since the last raise
    std::atomic<bool> m_refuseLaunches{false};  // the close has begun: later launches are refused
    bool m_runningLaunches = false;             // ProcessPendingArgs is under way (nested loops)
    std::unique_ptr<CHandOffServer> m_pHandOff;
    std::unique_ptr<SDlgMoDal> m_pMask;
    SOUI::SDlgLoadingFiles* m_pLoadingDlg = nullptr;  // while its modal loop runs
    std::deque<LoadRequest> m_loadQueue;              // requests that came during a load
    bool m_loadWaitsForLoader = false;                // the queue's first waits for a page's loader
    // Lists of names to expand, by list.
    std::map<const std::vector<std::wstring>*, NamedList> m_namedLists;
    // What the running (or last stopped) load refused before its page saw the list.
    std::shared_ptr<SOUI::LoadRefusals> m_loadRefusals;
};
