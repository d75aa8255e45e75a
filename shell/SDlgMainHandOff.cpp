// The main window's side of later launches: the hand-off socket and the pending arguments.

#include "CDlgModalStack.h"
#include "CModuleRegistry.h"
#include "CSingleExe.h"
#include "HandOffServer.h"
#include "ListFile.h"
#include "PendingArgs.h"
#include "SDlgMain.h"
#include "WindowOps.h"

void SDlgMain::StartHandOffServer() {
    if (m_pHandOff != nullptr || !CSingleExe::Instance().IsHeld()) return;
    auto server = std::make_unique<CHandOffServer>(CHandOffServer::DefaultSocketPath(),
                                                   [this](std::vector<std::wstring> arguments) {
                                                       OnHandOffFrame(std::move(arguments));
                                                   });
    // Without the socket later launches cannot reach this one; the program runs on.
    if (server->Start()) m_pHandOff = std::move(server);
}

void SDlgMain::OnHandOffFrame(std::vector<std::wstring> arguments) {
    std::vector<std::wstring> replaced;
    {
        std::lock_guard<std::mutex> lock(m_argsMutex);
        // Processed arguments are cleared, so these were never read.
        replaced.swap(m_pendingArgs);
        if (arguments.size() >= 2) m_pendingArgs = std::move(arguments);
    }
    if (replaced.size() >= 2) DeleteListFile(ListFileFolder(), replaced[1]);
    // Before the start-up chain ends the arguments wait; its end posts 1345.
    if (m_bReady) ::PostMessageW(m_hWnd, kMsgPendingArgs, kPendingArgsRaise, 0);
}

void SDlgMain::RaiseWindow() {
    ShowWindow(SW_SHOWNORMAL);
    BringWindowToFront(m_hWnd);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SDlgMain::ProcessPendingArgs(bool raiseAlways) {
    std::vector<std::wstring> arguments;
    {
        std::lock_guard<std::mutex> lock(m_argsMutex);
        arguments.swap(m_pendingArgs);
    }
    if (arguments.size() < 2) {
        if (raiseAlways) RaiseWindow();
        return;
    }
    PendingArgsActions actions;
    actions.raiseWindow = [this] { RaiseWindow(); };
    actions.showFailures = [this](const FailureMap& failures) { ShowImportFailures(failures); };
    actions.postLoad = [this](std::vector<std::wstring>* paths, std::vector<std::wstring> unreadable, int id) {
        PostLoadFiles(std::unique_ptr<std::vector<std::wstring>>(paths), std::move(unreadable), id);
    };
    ProcessLaunchArguments(arguments, ListFileFolder(), m_pRegistry, actions);
}
