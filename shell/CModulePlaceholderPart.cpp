/*
 * Loads one shared layout, titled from the module id, lets window messages pass on, and turns a
 * file load into a list of failures posted to the main window.
 */
#include "CModulePlaceholderPart.h"

#include "CModuleRegistry.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"

namespace {
constexpr UINT kMsgLoadFilesDone = 1335;
}

CModulePlaceholderPart::CModulePlaceholderPart(int moduleId, SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow)
    : IModulePart(mainWindow, partWindow), m_moduleId(moduleId) {}

void CModulePlaceholderPart::OnInit() {
    if (m_bInitialised || partWindow == nullptr) return;
    // Set only once there is a window, so a call made without one does not use up the single
    // initialisation.
    m_bInitialised = true;
    partWindow->SetAttribute(L"src", L"LAYOUT:page_module_placeholder");
    if (SOUI::SWindow* title = FindChildByName(L"txt_page_title"); title != nullptr) {
        title->SetWindowText(SOUI::SApplication::getSingleton().tr(CModuleRegistry::ModuleTitle(m_moduleId).c_str(), L"text"));
    }
}

LRESULT CModulePlaceholderPart::OnMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Leave every message unhandled, so the fan-out goes on.
    if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
    return 0;
}

void CModulePlaceholderPart::LoadFiles(std::vector<std::wstring> paths) {
    failures.clear();
    loadedCount = 0;
    loading = 1;
    for (size_t i = 0; i < paths.size(); ++i) {
        currentIndex = static_cast<int>(i);
        AddFailedFile(L"不支持该文件格式", paths[i]);
        loadedCount = static_cast<int>(i + 1);
        // Tested after the path is counted: with three paths and the flag already set, loadedCount
        // ends at 1.
        if (cancelRequested != 0) break;
    }
    if (mainWindow != nullptr && mainWindow->GetHwnd() != nullptr) {
        // Carries the address of the member, not a copy: the handler reads the list as it stands
        // by then.
        PostMessageW(mainWindow->GetHwnd(), kMsgLoadFilesDone, reinterpret_cast<WPARAM>(&failures), -1);
    }
    loading = 0;
}
