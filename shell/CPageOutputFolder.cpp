#include "CPageOutputFolder.h"

#include "CDlgFileSel.h"
#include "GlobalSetting.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "WindowTextFit.h"

using namespace SOUI;

namespace {

constexpr FILEOPENDIALOGOPTIONS kFolderPickerOptions =
    FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;

}  // namespace

void CPageOutputFolder::Attach(SComboBoxEx* combo, SWindow* openDirButton, HWND mainWindow, int selectionEvent) {
    m_combo = combo;
    m_openDir = openDirButton;
    m_mainWindow = mainWindow;
    if (m_combo == nullptr) return;
    m_combo->SubscribeEvent(selectionEvent, Subscriber(&CPageOutputFolder::OnOutputComboChanged, this));
    // Rows the page selects itself are shown too: the tip follows every selection.
    if (selectionEvent != EVT_CB_SELCHANGE) {
        m_combo->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&CPageOutputFolder::OnShownRowChanged, this));
    }
}

bool CPageOutputFolder::OnShownRowChanged(EventArgs* pEvt) {
    if (m_combo == nullptr || pEvt == nullptr || pEvt->sender != m_combo) return false;
    ApplyTip();
    return false;  // others may want the event too
}

void CPageOutputFolder::ApplyTip() {
    if (m_combo == nullptr) return;
    const bool custom = m_combo->GetCurSel() == kItemCustom;
    m_combo->SetAttribute(L"tip", custom ? SStringW(m_shownFolder.c_str()) : SStringW());
}

bool CPageOutputFolder::OnOutputComboChanged(EventArgs* pEvt) {
    if (m_bRefreshing || m_combo == nullptr || pEvt == nullptr || pEvt->sender != m_combo) return false;
    switch (m_combo->GetCurSel()) {
    case kItemCustom:
        useCustomFolder = 1;
        if (m_openDir != nullptr) m_openDir->EnableWindow(TRUE, TRUE);
        m_outputMode = 0;
        break;
    case kItemNextToSource:
        useCustomFolder = 0;
        if (m_openDir != nullptr) m_openDir->EnableWindow(FALSE, TRUE);
        m_outputMode = 1;
        break;
    case kItemChoose:
        PostMessageW(m_mainWindow, kMsgChooseOutputDir, 0, 0);
        break;
    default:
        break;
    }
    RefreshOutputDirCombo();
    if (m_changed) m_changed();
    return true;
}

void CPageOutputFolder::RefreshOutputDirCombo() {
    if (m_combo == nullptr || m_combo->GetListBox() == nullptr) return;
    m_bRefreshing = true;
    const int sel = m_combo->GetCurSel();
    m_combo->GetListBox()->DeleteString(kItemCustom);
    std::wstring folder = outputFolder;
    if (GlobalSetting::Instance().doneCreatDir) {
        if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
        folder += kPathSep;
        folder += kProductSubFolder;
        folder += kPathSep;
    }
    m_shownFolder = folder;
    m_combo->GetListBox()->InsertString(kItemCustom, EllipsizeTextMiddle(SStringW(folder.c_str()), m_combo));
    m_combo->GetListBox()->SetItemTip(kItemCustom, SStringW(folder.c_str()));
    m_combo->SetCurSel(sel);
    const bool nextToSource = sel == kItemNextToSource;
    if (m_openDir != nullptr) m_openDir->EnableWindow(nextToSource ? FALSE : TRUE, TRUE);
    ApplyTip();
    useCustomFolder = nextToSource ? 0 : 1;
    m_bRefreshing = false;
}

void CPageOutputFolder::ChooseCustomOutputDir() {
    CDlgFileSel picker;
    picker.SetOptions(kFolderPickerOptions);
    picker.SetNameForm(SIGDN_FILESYSPATH);
    picker.SetStartFolder(outputFolder);
    picker.DoModal(m_mainWindow);
    m_bRefreshing = true;
    if (picker.GetResults().empty()) {
        if (m_combo != nullptr) m_combo->SetCurSel(m_outputMode);
    } else {
        outputFolder = MakeOutputFolder(SStringW(picker.GetResults().front().c_str())).str();
        useCustomFolder = 1;
        if (m_combo != nullptr) m_combo->SetCurSel(kItemCustom);
        m_outputMode = 0;
    }
    m_bRefreshing = false;
    RefreshOutputDirCombo();
    if (m_changed) m_changed();
}
