/*
 * Shows failures grouped by reason in a modal dialog. The constructor and setters only store
 * values; OnInitDialog puts them into the controls, so the logo choice must be made before the
 * dialog is shown. BuildRows flattens the failure map into the rows the list adapter serves.
 * Afterwards _HandleEvent either ends the dialog or passes a code to the stored handler, while the
 * feedback and customer service buttons leave it open.
 */
#include "SDlgErrorResult.h"

#include "AccountManager.h"
#include "CtrlNames.h"
#include "ProductIdentity.h"
#include "SDlgWke.h"
#include "SListView.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kErrorResultLayout = L"LAYOUTGLOBAL:XML_DLG_ERROR_RESULT";

// The export results' OK button opens the output folder and says so.
SStringW DefaultOkText(int mode) { return mode == SDlgErrorResult::kExportPartly ? L"前往导出文件夹" : L"确定"; }

}  // namespace

SDlgErrorResult::SDlgErrorResult(int mode, const SStringW& message, const FailureMap& failures, const SStringW& okText,
                                 const SStringW& title)
    : SDlgBase(kErrorResultLayout),
      m_message(message),
      m_okText(okText),
      m_failures(failures),
      m_adapter(new LVAdapterErrorResultData),
      m_mode(mode),
      m_title(title) {}

// Gives up the dialog's own reference, held since the constructor; the adapter is reference
// counted, so it is released and not deleted.
SDlgErrorResult::~SDlgErrorResult() { m_adapter->Release(); }

std::vector<LVAdapterErrorResultData::Row> SDlgErrorResult::BuildRows(const FailureMap& failures) {
    std::vector<LVAdapterErrorResultData::Row> rows;
    for (const auto& [reason, paths] : failures) {
        rows.push_back({LVAdapterErrorResultData::kHeadingRow, SStringW(reason.c_str())});
        // Numbering restarts with each reason: reasons with two and one files give five rows,
        // heading, 1, 2, heading, 1. A reason without paths still gets its heading.
        int n = 0;
        for (const std::wstring& path : paths) {
            SStringW text;
            text.Format(L"%d. %s", ++n, path.c_str());
            rows.push_back({LVAdapterErrorResultData::kFileRow, text});
        }
    }
    return rows;
}

BOOL SDlgErrorResult::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                           DWORD dwMsgMapID) {
    // The base does not get this message here because OnInitDialog passes it on itself, near its
    // end. The result is set afterwards, so it replaces whatever the base wrote.
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        OnInitDialog(hWnd, msg, wParam, lParam, lResult);
        lResult = TRUE;
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgErrorResult::OnInitDialog(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // Resolved before the button is touched, because the text set below must already be the final
    // one.
    if (m_okText.IsEmpty()) m_okText = DefaultOkText(m_mode);
    SWindow* ok = FindChildByName(CtrlName(CN_btn_ok));
    if (ok != nullptr) {
        ok->SetAttribute(L"class", m_mode == kImportFailures ? L"dlg_error_bottom_btnok_import"
                                                             : L"dlg_error_bottom_btnok_export");
        ok->SetAttribute(L"padding", m_mode == kExportPartly ? L"16,8,16,8" : L"24,8,24,8");
        ok->SetWindowText(m_okText);
    }
    if (SWindow* logo = FindChildByName(CtrlName(CN_imgLogo))) logo->SetVisible(m_showLogo ? TRUE : FALSE, TRUE);
    if (SWindow* caption = FindChildByName(CtrlName(CN_caption_text))) {
        caption->SetAttribute(L"pos", m_showLogo ? L"[10,|0" : L"[20,|0");
        caption->SetWindowText(m_title);
    }
    // The caption set above is only a control inside the window; the host's title and the Win32
    // window text are separate and need setting too.
    SetHostAttribute(L"title", m_title);
    ::SetWindowTextW(m_hWnd, m_title);
    if (SWindow* message = FindChildByName(CtrlName(CN_text_message))) message->SetWindowText(m_message);
    // The button's text and padding changed its size.
    if (ok != nullptr && ok->GetParent() != nullptr) ok->GetParent()->RequestRelayout();

    // Rows and mode are in place before the list receives the adapter, so it never lays out an
    // empty or half-prepared one.
    m_adapter->SetRows(BuildRows(m_failures));
    m_adapter->SetExportMode(m_mode != kImportFailures);
    if (auto* list = FindChildByName2<SListView>(CtrlName(CN_lv_filter))) {
        list->SetAdapter(m_adapter);
        list->onDataSetChanged();
    }
    // The base's initialisation: the mask-follow timer and the DPI step.
    SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
    // Comes after the base's DPI step so that centring uses the resulting window size.
    CenterWindow();
}

BOOL SDlgErrorResult::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() == EVT_CMD && !pEvt->nameFrom.IsEmpty()) {
        // The click counts as handled even when the dialog neither ends nor has a handler; it then
        // does nothing.
        if (pEvt->nameFrom == CtrlName(CN_btn_outset_close)) {
            if (m_endOnButtons) {
                EndDialog(IDCANCEL);
            } else if (m_buttonHandler) {
                m_buttonHandler(0);
            }
            return TRUE;
        }
        if (pEvt->nameFrom == CtrlName(CN_btn_ok)) {
            // The two kinds of code differ: as a dialog result 2 is IDCANCEL, the close button,
            // but as a handler code 2 is OK after a partly successful export. When the dialog ends
            // itself, OK gives IDOK in each mode, and the caller must look at the mode.
            if (m_endOnButtons) {
                EndDialog(IDOK);
            } else if (m_buttonHandler) {
                m_buttonHandler(m_mode == kExportPartly ? 2 : 1);
            }
            return TRUE;
        }
        if (pEvt->nameFrom == CtrlName(CN_btn_cancel)) {
            // The feedback page over this dialog, which stays open.
            SDlgWke feedback;
            feedback.SetType(SDlgWke::kFeedback);
            // Blocks until the feedback page is closed, so the local object outlives its window.
            feedback.DoModal(m_hWnd);
            return TRUE;
        }
        if (pEvt->nameFrom == CtrlName(CN_btn_customer)) {
            if (IAccountUrlBuilder* urls = AccountManager::Instance()->GetUrlBuilder()) {
                // A named local, because the pointers passed below point into its strings and must
                // stay valid during the call. It is loaded again for each click.
                const ProductIdentity identity = ProductIdentity::Load();
                urls->OpenCustomerService(identity.productTitle.c_str(), L"pc_button", 0,
                                          identity.appServiceBase.c_str());
            }
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

}  // namespace SOUI
