#pragma once
// The modal dialog in which the user chooses the pages of one PDF that the PDF-to-image feature
// renders: all, the first or last N, odd or even, or a custom list. The caller presets a
// selection fitted to the file and reads it back after end code 1; 8 means cancelled. The
// apply-to-all box switches ApplyPageSelectionToAll at once, whatever the end code.
// Usually a local of the row button's handler; UI thread only.

#include <array>
#include <string>

#include "PdfPageSelection.h"
#include "SDlgBase.h"

namespace SOUI {

class SCheckBox;
class SComboBoxEx;
class SCtrlEditEx;

class SDlgSelectPdfPage : public SDlgBase {
public:
    SDlgSelectPdfPage();
    ~SDlgSelectPdfPage() override;

    // Preset by the caller; after OK, what the dialog's controls last produced.
    PdfPageSelection selection;

    static constexpr INT_PTR kEndOk = 1;
    static constexpr INT_PTR kEndCancel = 8;
    static constexpr const wchar_t* kLayout = L"LAYOUT:dlg_select_pdf_page";

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    // A typed text the dialog checks after every change: refused text is put back with the
    // caret where it was.
    struct EditFilter {
        SCtrlEditEx* edit = nullptr;
        std::wstring lastGood;
        int caret = 0;
        bool digitsOnly = false;  // else digits, "," and "-"
        size_t maxLength = 0;     // 0: no limit
    };

    void OnInitDialog();
    void Connect();
    bool OnOk(EventArgs* evt);
    bool OnCancel(EventArgs* evt);
    bool OnRadio(EventArgs* evt);
    bool OnEditEnd(EventArgs* evt);
    bool OnEditNotify(EventArgs* evt);
    bool OnEditKeyDown(EventArgs* evt);
    bool OnOddEven(EventArgs* evt);
    bool OnApplyToAll(EventArgs* evt);

    EditFilter* FilterOf(SWindow* sender);
    void UpdateEnabled();
    void RebuildRange();
    void ShowCount();
    int ReadNumber(SCtrlEditEx* edit) const;

    enum { kAll, kFirst, kLast, kOddEven, kCustom };
    std::array<SWindow*, 5> m_radios{};
    SWindow* m_pageCount = nullptr;
    SWindow* m_selectedCount = nullptr;
    SCtrlEditEx* m_firstEdit = nullptr;
    SCtrlEditEx* m_lastEdit = nullptr;
    SCtrlEditEx* m_customEdit = nullptr;
    SComboBoxEx* m_oddEven = nullptr;
    SWindow* m_applyAll = nullptr;
    std::array<EditFilter, 3> m_filters{};  // first N, last N, custom
};

}  // namespace SOUI
