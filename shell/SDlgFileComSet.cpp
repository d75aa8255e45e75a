/*
 * Lets the user edit two global settings in a modal dialog. Initialisation copies them from
 * GlobalSetting into the check boxes, and nothing flows back until Save. Save changes the shared
 * settings in memory, writes them out, notifies the main window and reports the outcome before
 * ending the dialog. FitToContent runs at initialisation and after each DPI change to keep the
 * window at its minimum size.
 */
#include "SDlgFileComSet.h"

#include <cmath>

#include "CtrlNames.h"
#include "GlobalSetting.h"
#include "SApplication.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "SEventIds.h"
#include "SEvents.h"

using namespace SOUI;

namespace {

// Rounds to the nearest pixel, halves upwards: 148 at 110 % is 162.8 and gives 163, 5 at 150 % is
// 7.5 and gives 8.
int Scaled(int dp, int scale) { return static_cast<int>(std::floor(dp * scale / 100.0 + 0.5)); }

}  // namespace

SDlgFileComSet::SDlgFileComSet(HWND mainWnd) : SDlgBase(L"LAYOUT:dlg_file_com_set"), m_mainWnd(mainWnd) {}

SDlgFileComSet::~SDlgFileComSet() = default;

BOOL SDlgFileComSet::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                          DWORD dwMsgMapID) {
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        // The base goes first, so its DPI step is done before FitToContent reads the scale.
        SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
        FitToContent();
        m_pCheckSubFolder = FindChildByName(CtrlName(CN_check_done_creatNewDir));
        m_pCheckHardware = FindChildByName(CtrlName(CN_check_video_openHW));
        m_pLoading = FindChildByName(CtrlName(CN_gif_loading));
        const GlobalSetting& settings = GlobalSetting::Instance();
        if (m_pCheckSubFolder != nullptr) m_pCheckSubFolder->SetCheck(settings.doneCreatDir ? TRUE : FALSE);
        if (m_pCheckHardware != nullptr) m_pCheckHardware->SetCheck(settings.videoHw ? TRUE : FALSE);
        lResult = 1;
        return TRUE;
    }
    if (dwMsgMapID == 0 && msg == WM_DPICHANGED) {
        // The base handles the new DPI first; only then can the resulting window be compared with
        // the minimum at the new scale. Its return value is kept for the caller.
        const BOOL handled = SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
        FitToContent();
        return handled;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL SDlgFileComSet::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() == EVT_CMD) {
        if (pEvt->nameFrom == CtrlName(CN_btn_close)) {
            // Save ends with 8 as well, so the dialog's result does not tell whether OK was
            // pressed; message 1232 does.
            EndDialog(8);
            return TRUE;
        }
        if (pEvt->nameFrom == CtrlName(CN_btn_set_ok)) {
            Save();
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

void SDlgFileComSet::Save() {
    if (m_pLoading != nullptr) m_pLoading->SetVisible(TRUE, FALSE);
    SWindow* subFolder = FindChildByName(CtrlName(CN_check_done_creatNewDir));
    SWindow* hardware = FindChildByName(CtrlName(CN_check_video_openHW));
    const bool createSubFolder = subFolder != nullptr && subFolder->IsChecked();
    GlobalSetting& settings = GlobalSetting::Instance();
    settings.doneCreatDir = createSubFolder;
    // Without this box in the layout the stored value stays as it is.
    if (hardware != nullptr) settings.videoHw = hardware->IsChecked() != FALSE;
    // The result is only remembered here: 1232 is posted either way, because the new values
    // already apply in memory. Its wParam carries the sub-folder choice as 1 or 0.
    const bool saved = settings.Save();
    // Posted after the new value is in place, so the page reads it when the message comes.
    PostMessageW(m_mainWnd, kMsgOutputSettingChanged, createSubFolder ? 1 : 0, 0);
    if (saved) {
        // The toast is a shared instance and not part of this dialog, which ends right after.
        SDlgToastOwn::Instance().Show(Tr(L"配置成功"), Tr(L""));
    } else {
        // The new values hold for this run only: the user is told so instead of a success.
        if (m_pLoading != nullptr) m_pLoading->SetVisible(FALSE, TRUE);
        SDlgTipChina tip(Tr(L"提示"), Tr(L"配置保存失败，新的设置仅在本次运行中有效"),
                         SStringW(GetConfigIniStdPath().c_str()), L"", Tr(L"确定"), L"");
        // Blocks until the user has answered, so the settings dialog stays open behind the box and
        // ends afterwards.
        tip.DoModal(m_hWnd);
    }
    EndDialog(8);
}

void SDlgFileComSet::FitToContent() {
    if (!IsWindow() || GetRoot() == nullptr) return;
    const int scale = GetScale();
    const CRect padding = GetRoot()->GetPaddingPx();
    // The padding is already in pixels, so only the base size is scaled: at 150 % the minimum is
    // 480 by 222 plus padding.
    const int minWidth = Scaled(kBaseWidth, scale) + padding.left + padding.right;
    const int minHeight = Scaled(kBaseHeight, scale) + padding.top + padding.bottom;
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    // Each side grows on its own: with a minimum of 480 by 222, a 500 by 200 window becomes 500 by
    // 222.
    if (rc.Width() < minWidth || rc.Height() < minHeight) {
        SetWindowPos(nullptr, rc.left, rc.top, std::max(rc.Width(), minWidth), std::max(rc.Height(), minHeight),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateAll();
    }
    // Runs even when the size was sufficient, so each call also centres the window again.
    CenterWindow();
}
