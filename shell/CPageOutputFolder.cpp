#include "CPageOutputFolder.h"

#include <string>
#include <vector>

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
constexpr wchar_t kDots[] = L"...";

bool Fits(SWindow* box, const std::wstring& text, int width) {
    return MeasureWindowText(box, SStringW(text.c_str())).cx <= width;
}

// `text` with characters around its middle replaced by "..." until it fits; the dots always
// stand for at least one character.
std::wstring CutMiddle(SWindow* box, const std::wstring& text, int width) {
    for (size_t keep = text.size() - 1; keep > 0 && keep < text.size(); --keep) {
        const size_t front = keep / 2;
        std::wstring cut = text.substr(0, front) + kDots + text.substr(text.size() - (keep - front));
        if (Fits(box, cut, width)) return cut;
    }
    return kDots;
}

// `folder` (ending in a separator) with `sub` (the product sub-folder, or empty) below it, as it
// fits `width`: whole when it fits, then the folder whole with "..." for the sub-folder's name.
// Otherwise as many of the folder's last names as fit stay whole after "..." and as much of its
// beginning as still fits, so two folders that end alike stay apart; the sub-folder's name, the
// same for every folder, is shown beside them only while it fits ("..." or nothing stands for it
// then). Only a last name wider than the box is cut. "..." never stands for nothing.
std::wstring FitFolder(SWindow* box, const std::wstring& folder, const std::wstring& sub, int width) {
    const std::wstring subPart = sub.empty() ? std::wstring() : sub + kPathSep;
    if (Fits(box, folder + subPart, width)) return folder + subPart;
    const std::wstring subDots = sub.empty() ? std::wstring() : std::wstring(kDots) + kPathSep;
    if (!sub.empty() && Fits(box, folder + subDots, width)) return folder + subDots;
    // Separators that begin a tail of whole last names, the longest tail first; the root's would
    // keep the whole path.
    std::vector<size_t> tails;
    for (size_t i = 1; i + 1 < folder.size(); ++i) {
        if (folder[i] == kPathSep) tails.push_back(i);
    }
    const std::wstring subForms[] = {subPart, subDots, L""};
    for (size_t start : tails) {
        const std::wstring names = kDots + folder.substr(start);
        for (const std::wstring& subForm : subForms) {
            const std::wstring rest = names + subForm;
            if (!Fits(box, rest, width)) continue;
            // The room left shows the folder's beginning; all of it leaves nothing for the dots.
            size_t head = 0;
            while (head < start && Fits(box, folder.substr(0, head + 1) + rest, width)) ++head;
            if (head == start) return folder + subForm;
            return folder.substr(0, head) + rest;
        }
    }
    // A folder of one name has no others to give way: whole while it fits, without the sub-folder.
    if (tails.empty() && Fits(box, folder, width)) return folder;
    const size_t last = tails.empty() ? 0 : tails.back();
    return CutMiddle(box, folder.substr(last), width);
}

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
    std::wstring sub;
    if (GlobalSetting::Instance().doneCreatDir) {
        if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
        folder += kPathSep;
        sub = kProductSubFolder;
    }
    m_shownFolder = sub.empty() ? folder : folder + sub + kPathSep;
    const std::wstring shown = FitFolder(m_combo, folder, sub, m_combo->GetTextRect().Width());
    m_combo->GetListBox()->InsertString(kItemCustom, SStringW(shown.c_str()));
    m_combo->GetListBox()->SetItemTip(kItemCustom, SStringW(m_shownFolder.c_str()));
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
