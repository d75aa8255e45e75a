#include "SDlgSelectPdfPage.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "ComboSelChangeGuard.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SEvtEditStateChanged.h"
#include "SListBoxEx.h"
#include "SRichEdit.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kRadioNames[] = {L"radioSelectAllPage", L"radioSelectFirstNPage", L"radioSelectLastNPage",
                                          L"radioSelectOddPage", L"radioCustomSelectPage"};
constexpr LPARAM kOddData = 1;
constexpr LPARAM kEvenData = 0;

std::wstring TextOf(const SWindow* w) { return w ? w->GetWindowText().str() : std::wstring(); }

bool Allowed(const std::wstring& text, bool digitsOnly, size_t maxLength) {
    if (maxLength != 0 && text.size() > maxLength) return false;
    return std::all_of(text.begin(), text.end(), [digitsOnly](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (!digitsOnly && (c == L',' || c == L'-'));
    });
}

// Leading decimal digits, saturated; 0 without any.
int DecimalOf(const std::wstring& text) {
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        value = std::min<int64_t>(value * 10 + (c - L'0'), INT_MAX);
    }
    return static_cast<int>(value);
}

int CaretOf(SCtrlEditEx* edit) { return edit->GetTextModel().GetSelStart(); }

}  // namespace

SDlgSelectPdfPage::SDlgSelectPdfPage() : SDlgBase(kLayout) {}

SDlgSelectPdfPage::~SDlgSelectPdfPage() = default;

BOOL SDlgSelectPdfPage::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                             DWORD dwMsgMapID) {
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        OnInitDialog();
        lResult = TRUE;
        return TRUE;
    }
    // The window's close command cancels, as the close button does.
    if (dwMsgMapID == 0 && msg == WM_CLOSE) {
        EndDialog(kEndCancel);
        lResult = 0;
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgSelectPdfPage::OnInitDialog() {
    for (size_t i = 0; i < m_radios.size(); ++i) m_radios[i] = FindChildByName(kRadioNames[i]);
    m_pageCount = FindChildByName(L"labelPdfPageCount");
    m_selectedCount = FindChildByName(L"labelSelectedPdfPageCount");
    m_firstEdit = FindChildByName2<SCtrlEditEx>(L"editSelectFirstNPage");
    m_lastEdit = FindChildByName2<SCtrlEditEx>(L"editSelectLastNPage");
    m_customEdit = FindChildByName2<SCtrlEditEx>(L"editCustomSelectPage");
    m_oddEven = FindChildByName2<SComboBoxEx>(L"comboSelectOddPage");
    m_applyAll = FindChildByName(L"checkApplayToAll");
    m_filters[0] = {m_firstEdit, L"", 0, true, 4};
    m_filters[1] = {m_lastEdit, L"", 0, true, 4};
    m_filters[2] = {m_customEdit, L"", 0, false, 0};

    selection.firstCount = std::max(selection.firstCount, 1);
    selection.lastCount = std::max(selection.lastCount, 1);
    if (m_firstEdit) m_firstEdit->SetWindowText(SStringW(std::to_wstring(selection.firstCount)));
    if (m_lastEdit) m_lastEdit->SetWindowText(SStringW(std::to_wstring(selection.lastCount)));
    if (m_customEdit) m_customEdit->SetWindowText(SStringW(selection.customText));
    for (EditFilter& f : m_filters) {
        if (!f.edit) continue;
        f.lastGood = TextOf(f.edit);
        f.caret = static_cast<int>(f.lastGood.size());
    }
    if (m_oddEven && m_oddEven->GetListBox()) {
        m_oddEven->GetListBox()->AddString(Tr(L"奇数"), -1, kOddData);
        m_oddEven->GetListBox()->AddString(Tr(L"偶数"), -1, kEvenData);
        m_oddEven->SetCurSel(selection.oddPages ? 0 : 1);
    }
    const bool modes[] = {selection.selectAll, selection.selectFirst, selection.selectLast, selection.selectOddEven,
                          selection.selectCustom};
    for (size_t i = 0; i < m_radios.size(); ++i) {
        if (m_radios[i]) m_radios[i]->SetCheck(modes[i] ? TRUE : FALSE);
    }
    if (m_applyAll) m_applyAll->SetCheck(ApplyPageSelectionToAll() ? TRUE : FALSE);
    // Connected once the controls show the caller's selection: the combo box reports its
    // first selection, which must not rebuild the selection from controls not set yet.
    Connect();
    UpdateEnabled();
    if (m_pageCount) m_pageCount->SetWindowText(SStringW(std::to_wstring(selection.pageCount)));
    ShowCount();
}

void SDlgSelectPdfPage::Connect() {
    if (SWindow* ok = FindChildByName(L"btnOk")) ok->SubscribeEvent(EVT_CMD, Subscriber(&SDlgSelectPdfPage::OnOk, this));
    for (const wchar_t* name : {L"btnCancel", L"btn_close"}) {
        if (SWindow* w = FindChildByName(name)) w->SubscribeEvent(EVT_CMD, Subscriber(&SDlgSelectPdfPage::OnCancel, this));
    }
    for (SWindow* radio : m_radios) {
        if (radio) radio->SubscribeEvent(EVT_CMD, Subscriber(&SDlgSelectPdfPage::OnRadio, this));
    }
    for (EditFilter& f : m_filters) {
        if (!f.edit) continue;
        f.edit->SubscribeEvent(EVT_EDIT_STATE_CHANGED, Subscriber(&SDlgSelectPdfPage::OnEditEnd, this));
        f.edit->SubscribeEvent(EVT_RE_NOTIFY, Subscriber(&SDlgSelectPdfPage::OnEditNotify, this));
        f.edit->SubscribeEvent(EVT_KEYDOWN, Subscriber(&SDlgSelectPdfPage::OnEditKeyDown, this));
    }
    if (m_oddEven) m_oddEven->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&SDlgSelectPdfPage::OnOddEven, this));
    if (m_applyAll) m_applyAll->SubscribeEvent(EVT_CMD, Subscriber(&SDlgSelectPdfPage::OnApplyToAll, this));
}

bool SDlgSelectPdfPage::OnOk(EventArgs*) {
    EndDialog(kEndOk);
    return true;
}

bool SDlgSelectPdfPage::OnCancel(EventArgs*) {
    EndDialog(kEndCancel);
    return true;
}

bool SDlgSelectPdfPage::OnRadio(EventArgs* evt) {
    for (SWindow* radio : m_radios) {
        if (radio) radio->SetCheck(radio == static_cast<SWindow*>(evt->sender) ? TRUE : FALSE);
    }
    UpdateEnabled();
    RebuildRange();
    ShowCount();
    return true;
}

bool SDlgSelectPdfPage::OnEditEnd(EventArgs* evt) {
    // Only the end of editing counts; its start is ignored.
    if (static_cast<SEvtEditStateChanged*>(evt)->bEditing) return true;
    auto* edit = static_cast<SCtrlEditEx*>(static_cast<SWindow*>(evt->sender));
    if (edit == m_firstEdit || edit == m_lastEdit) {
        const int value = std::clamp(ReadNumber(edit), 1, std::max(selection.pageCount, 1));
        edit->SetWindowText(SStringW(std::to_wstring(value)));
        if (EditFilter* f = FilterOf(edit)) {
            f->lastGood = std::to_wstring(value);
            f->caret = static_cast<int>(f->lastGood.size());
        }
    }
    RebuildRange();
    ShowCount();
    return true;
}

bool SDlgSelectPdfPage::OnEditNotify(EventArgs* evt) {
    if (static_cast<EventRENotify*>(evt)->iNotify != EN_CHANGE) return false;
    EditFilter* f = FilterOf(static_cast<SWindow*>(evt->sender));
    if (!f) return false;
    const std::wstring text = TextOf(f->edit);
    if (!Allowed(text, f->digitsOnly, f->maxLength)) {
        // Put back without a new change notification (SetWindowText sends none).
        f->edit->SetWindowText(SStringW(f->lastGood));
        f->edit->SetSel(f->caret, f->caret);
        return true;
    }
    f->lastGood = text;
    f->caret = CaretOf(f->edit);
    // The count follows the typing; leaving the box only fits first/last N into the file.
    RebuildRange();
    ShowCount();
    return true;
}

bool SDlgSelectPdfPage::OnEditKeyDown(EventArgs* evt) {
    // Recorded before the key is handled, so a refused character leaves the caret there.
    if (EditFilter* f = FilterOf(static_cast<SWindow*>(evt->sender))) f->caret = CaretOf(f->edit);
    return false;
}

bool SDlgSelectPdfPage::OnOddEven(EventArgs* evt) {
    if (!ComboSelChangeGuard(evt)) return true;
    RebuildRange();
    ShowCount();
    return true;
}

bool SDlgSelectPdfPage::OnApplyToAll(EventArgs*) {
    ApplyPageSelectionToAll() = m_applyAll->IsChecked() != FALSE;
    return true;
}

SDlgSelectPdfPage::EditFilter* SDlgSelectPdfPage::FilterOf(SWindow* sender) {
    for (EditFilter& f : m_filters) {
        if (f.edit && f.edit == sender) return &f;
    }
    return nullptr;
}

void SDlgSelectPdfPage::UpdateEnabled() {
    const auto on = [this](int i) { return m_radios[i] && m_radios[i]->IsChecked(); };
    if (m_firstEdit) m_firstEdit->EnableWindow(on(kFirst) ? TRUE : FALSE, TRUE);
    if (m_lastEdit) m_lastEdit->EnableWindow(on(kLast) ? TRUE : FALSE, TRUE);
    if (m_oddEven) m_oddEven->EnableWindow(on(kOddEven) ? TRUE : FALSE, TRUE);
    if (m_customEdit) m_customEdit->EnableWindow(on(kCustom) ? TRUE : FALSE, TRUE);
}

int SDlgSelectPdfPage::ReadNumber(SCtrlEditEx* edit) const { return DecimalOf(TextOf(edit)); }

void SDlgSelectPdfPage::RebuildRange() {
    PdfPageSelection& s = selection;
    const auto on = [this](int i) { return m_radios[i] && m_radios[i]->IsChecked() != FALSE; };
    s.selectAll = on(kAll);
    s.selectFirst = on(kFirst);
    s.selectLast = on(kLast);
    s.selectOddEven = on(kOddEven);
    s.selectCustom = on(kCustom);
    if (s.selectAll) {
        s.selectedCount = s.pageCount;
        s.rangeText = L"1-";
    } else if (s.selectFirst) {
        s.firstCount = s.selectedCount = ReadNumber(m_firstEdit);
        s.rangeText = L"1-" + std::to_wstring(s.firstCount);
    } else if (s.selectLast) {
        s.lastCount = s.selectedCount = ReadNumber(m_lastEdit);
        s.rangeText = L"-" + std::to_wstring(s.lastCount) + L"-";
    } else if (s.selectOddEven) {
        const int cur = m_oddEven ? m_oddEven->GetCurSel() : 0;
        const LPARAM data = m_oddEven && m_oddEven->GetListBox() ? m_oddEven->GetListBox()->GetItemData(cur) : kOddData;
        s.oddPages = data == kOddData;
        s.selectedCount = s.oddPages ? (s.pageCount + 1) / 2 : s.pageCount / 2;
        s.rangeText = s.oddPages ? L"odd" : L"even";
    } else if (s.selectCustom) {
        s.customText = TextOf(m_customEdit);
        const std::vector<int> pages = NormalizePageRange(s.pageCount, s.customText);
        if (pages.empty()) {
            s.selectedCount = s.pageCount;
            s.rangeText = L"1-";
        } else {
            s.selectedCount = static_cast<int>(pages.size());
            s.rangeText.clear();
            for (size_t i = 0; i < pages.size(); ++i) s.rangeText += (i ? L"," : L"") + std::to_wstring(pages[i]);
        }
    }
}

void SDlgSelectPdfPage::ShowCount() {
    if (m_selectedCount) m_selectedCount->SetWindowText(SStringW(std::to_wstring(selection.selectedCount)));
}

}  // namespace SOUI
