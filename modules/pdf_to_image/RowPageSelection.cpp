#include "RowPageSelection.h"

#include <algorithm>

#include "IFoundationUi.h"
#include "ITextMeasurer.h"
#include "SApplication.h"
#include "SDlgSelectPdfPage.h"
#include "WideFormat.h"

std::wstring RowPageSelectionText(const PdfPageSelection& own, int pageCount) {
    PdfPageSelection s = EffectivePageSelection(own);
    s.pageCount = pageCount;
    s.firstCount = std::min(s.firstCount, pageCount);
    s.lastCount = std::min(s.lastCount, pageCount);
    if (s.selectFirst) return win32::FormatW(TrText(L"前%d页"), s.firstCount);
    if (s.selectLast) return win32::FormatW(TrText(L"后%d页"), s.lastCount);
    if (s.selectOddEven) return TrText(s.oddPages ? L"奇数页" : L"偶数页");
    if (s.selectCustom && !s.customText.empty()) {
        std::wstring normalized;
        NormalizePageRange(pageCount, s.customText, &normalized);
        if (!normalized.empty()) return win32::FormatW(TrText(L"自定义:%s"), normalized);
        return win32::FormatW(TrText(L"自定义:共%d页"), pageCount);
    }
    return TrText(L"全部");
}

void ShowRowPageSelectionText(SOUI::SWindow* button, const std::wstring& text) {
    if (button == nullptr) return;
    const SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    const int width = button->GetClientRect().Width();
    SOUI::SStringW shown(text);
    if (app != nullptr && width > 0) {
        shown = app->GetTextMeasurer().FitLine(shown, button->GetFontPx(), width, SOUI::SEllipsis::End);
    }
    button->SetWindowText(shown);
    button->SetToolTipText(shown.str() == text ? L"" : text.c_str());
}

bool EditRowPageSelection(CPDF2ImageItem& item, const std::function<int(PdfPageSelection&)>& runDialog) {
    PdfPageSelection selection = EffectivePageSelection(item.GetPageSelection());
    FitSelectionToPageCount(selection, item.pageCount);
    if (runDialog(selection) != SOUI::SDlgSelectPdfPage::kEndOk) return false;
    item.SetPageSelection(selection);
    // The box may have been ticked in this very dialog.
    if (ApplyPageSelectionToAll()) SharedPageSelection::Assign(selection);
    return true;
}

int RunPageSelectionDialog(PdfPageSelection& selection) {
    SOUI::SDlgSelectPdfPage dlg;
    dlg.selection = selection;
    const int end = static_cast<int>(dlg.DoModal());
    selection = dlg.selection;
    return end;
}
