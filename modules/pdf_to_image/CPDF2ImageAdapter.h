#pragma once
// The file list of the PDF-to-image page: the rows of the shared list (CConvertListAdapter) with
// each PDF's page count and a button that names the row's page selection and opens the
// page-selection dialog for it. The visible column titles are a separate header row above the
// list, whose last cell is kept as wide as the list's scroll bar.
// Made with new by the page, held by the list view's reference. UI thread, except AddItem, which
// the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <functional>
#include <string>

#include "CConvertListAdapter.h"
#include "CPDF2ImageController.h"
#include "CPDF2ImageItem.h"

namespace SOUI {
class SItemPanel;
class SMCListViewEx;
}  // namespace SOUI

class CPDF2ImageAdapter : public CConvertListAdapter<CPDF2ImageItem, CPDF2ImageController> {
public:
    static constexpr const wchar_t* kReasonUnreadable = L"PDF解析异常";
    static constexpr int kErrorDuplicate = -9;
    static constexpr int kErrorUnreadable = -1;

    struct Widgets {
        PanelWidgets panel;                   // btnDropfile, btnEmpty, divFileList, winParamRight
        SOUI::SWindow* header = nullptr;      // divFakeListHeader
        SOUI::SMCListViewEx* list = nullptr;  // divListView
    };

    CPDF2ImageAdapter(const Widgets& widgets, CPDF2ImageController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

    // Loader: a new row for the PDF `path`. False with -9 and "已存在重复文件" for a path already
    // listed, with -1 and "PDF解析异常" for a PDF whose pages cannot be counted (nothing is added).
    bool AddItem(const std::wstring& path, int& errorCode, std::wstring& errorText);

    // The header row's first cell: the translated "文件名称（%d）", or "文件名称" for an empty list.
    void UpdateHeaderText() override;
    static std::wstring HeaderText(int count);
    // The width of the header row's last cell: the scroll bar's while it shows, else 0.
    static int HeaderFillerWidth(bool scrollBarShown, int scrollBarWidth) { return scrollBarShown ? scrollBarWidth : 0; }

    // Tests answer the page-selection dialog themselves (end code; the selection is edited in place).
    void SetPageDialogForTesting(std::function<int(PdfPageSelection&)> run) { m_runDialog = std::move(run); }

private:
    void AlignHeaderWithList();
    bool OnRowSelectPages(SOUI::EventArgs* pEvt);

    SOUI::SWindow* m_header;
    SOUI::SMCListViewEx* m_list;
    int m_fillerWidth = 0;  // as the layout has it
    std::function<int(PdfPageSelection&)> m_runDialog;
};
