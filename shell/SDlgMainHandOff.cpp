// The main window's side of later launches: the hand-off socket and the pending arguments.

#include "CDlgModalStack.h"
#include "CModuleRegistry.h"
#include "CSingleExe.h"
#include "DebugOutput.h"
#include "HandOffServer.h"
#include "ListFile.h"
#include "PendingArgs.h"
#include "SDlgMain.h"
#include "WindowOps.h"

void SDlgMain::StartHandOffServer() {
    if (m_pHandOff != nullptr || !CSingleExe::Instance().IsHeld()) return;
    // Before any launch is taken: the launches a killed run had taken and not loaded wait first.
    {
        std::vector<std::vector<std::wstring>> abandoned = TakeAbandonedLaunches(ListFileFolder());
        std::lock_guard<std::mutex> lock(m_argsMutex);
        for (std::vector<std::wstring>& launch : abandoned) m_pendingArgs.push_back(std::move(launch));
    }
    auto server = std::make_unique<CHandOffServer>(HandOffSocketPath(),
                                                   [this](std::vector<std::wstring> arguments) {
                                                       return OnHandOffFrame(std::move(arguments));
                                                   });
    // Without the socket later launches cannot reach this one; the program runs on.
    if (server->Start()) m_pHandOff = std::move(server);
}

char SDlgMain::OnHandOffFrame(std::vector<std::wstring> arguments) {
    if (m_refuseLaunches) return kHandOffRefusedClosing;
    if (const char refused = SetPendingArgs(std::move(arguments)); refused != kHandOffTaken) return refused;
    m_raiseRequested = true;
    // Before the start-up chain ends the launches wait; its end posts 1345.
    if (m_bReady) PostPendingArgs();
    return kHandOffTaken;
}

void SDlgMain::PostPendingArgs() {
    // One is enough: it runs every launch queued by then, so a flood of frames posts no flood.
    if (m_argsPosted.exchange(true)) return;
    if (!::PostMessageW(m_hWnd, kMsgPendingArgs, 0, 0)) m_argsPosted = false;
}

void SDlgMain::ResumeWaitingLaunches() {
    if (!GetPendingArgs().empty()) PostPendingArgs();
}

void SDlgMain::RaiseWindow() {
    ShowWindow(SW_SHOWNORMAL);
    BringWindowToFront(m_hWnd);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool SDlgMain::LaunchesMustWait() const {
    return !CDlgModalStack::Instance().IsEmpty() || m_pLoadingDlg != nullptr || !m_loadQueue.empty() ||
           m_loadWaitsForLoader;
}

bool SDlgMain::RunNextLaunch(bool& raised, bool& loadPosted) {
    std::vector<std::vector<std::wstring>> launches;
    {
        std::lock_guard<std::mutex> lock(m_argsMutex);
        launches = TakeLaunchesForOnePage(m_pendingArgs);
    }
    if (launches.empty()) return false;
    PendingArgsActions actions;
    actions.raiseWindow = [this, &raised] {
        if (!raised) RaiseWindow();
        raised = true;
    };
    std::vector<std::wstring> lists;
    int page = 0;
    actions.postList = [&lists, &page](const std::wstring&, const std::wstring& name, int id) {
        lists.push_back(name);
        page = id;
    };
    const std::wstring folder = ListFileFolder();
    for (const std::vector<std::wstring>& arguments : launches) ProcessLaunchArguments(arguments, folder, actions);
    if (!lists.empty()) {
        loadPosted = true;
        PostLoadListFiles(folder, std::move(lists), page);
    }
    return true;
}

void SDlgMain::ProcessPendingArgs(bool raiseAlways) {
    // Cleared first: a launch that arrives from here on posts again.
    m_argsPosted = false;
    const bool raise = m_raiseRequested.exchange(false) || raiseAlways;
    // A launch's own question or report is open: the run below it goes on once it closes. Else
    // the end of the dialog or load that holds them back resumes them (ResumeWaitingLaunches).
    if (m_runningLaunches || LaunchesMustWait()) {
        if (!m_runningLaunches) OutputDebugStringW(L"launches wait: a dialog or a load is open\n");
        // A dialog of ours comes forward after the raised window; a file chooser, no window of
        // ours, would stay under it (no window manager keeps it above): the raise waits for the
        // launch's own turn.
        const std::vector<IDlgRecall*>& open = CDlgModalStack::Instance().GetDialogs();
        const bool chooserOnTop = !open.empty() && !::IsWindow(open.back()->GetHwnd());
        if (raise && !chooserOnTop) RaiseWindow();
        if (raise && chooserOnTop) m_raiseRequested = true;
        return;
    }
    bool raised = false;
    bool loadPosted = false;
    m_runningLaunches = true;
    // A posted load runs before the next launch, so a page switch it brings is seen by that one.
    while (!loadPosted && !LaunchesMustWait() && RunNextLaunch(raised, loadPosted)) {
    }
    m_runningLaunches = false;
    if (raise && !raised) RaiseWindow();
    // This message comes after the posted load's, whose dialog then holds the rest back.
    if (loadPosted) ResumeWaitingLaunches();
}
