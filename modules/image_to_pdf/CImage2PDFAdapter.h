#pragma once
// The file list of the images-to-PDF page, in page order: owns its rows (one CImage2PDFItem per
// added image, shared with the missions), draws each row from its item, answers the row buttons
// (start or cancel, open the output, remove, move up or down) and keeps the header's row count
// and the page's empty state.
// Made with new by the page, held by the list view's reference. UI thread, except AddItem,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>

#include "CImage2PDFItem.h"
#include "ConvertRowList.h"
#include "SMcAdapterBaseEx.h"

class CImage2PDFController;

namespace SOUI {
class SCtrlHeaderCtrl;
class SItemPanel;
}  // namespace SOUI

class CImage2PDFAdapter : public SOUI::SMcAdapterBaseEx {
public:
    using ItemPtr = std::shared_ptr<CImage2PDFItem>;

    // The widgets the empty state switches, and the page's header; any may be null.
    struct Widgets {
        SOUI::SWindow* dropFile = nullptr;    // btnDropfile
        SOUI::SWindow* empty = nullptr;       // btnEmpty
        SOUI::SWindow* fileList = nullptr;    // divFileList
        SOUI::SWindow* paramPanel = nullptr;  // winParamRight
        SOUI::SCtrlHeaderCtrl* header = nullptr;  // listViewHeader
    };

    // `controller` starts and cancels single rows and says whether the list makes one PDF.
    CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller);

    int getCount() override;
    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    SOUI::SStringW GetColumnName(int iCol) const override;
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override;

    // Loader: a new row for the image at `path`; the reason when it is refused: "已存在重复文件"
    // for a path already listed, "图片解析异常" for a file the image library cannot measure.
    std::wstring AddItem(const std::wstring& path);
    // A row whose item is working is cancelled first. The last row going shows the empty state.
    void RemoveItem(int row);
    // Releases every row; cancels nothing (the page calls it only while nothing runs).
    void RemoveAll();
    void UpdateHeaderText();
    void ShowEmptyListUi();
    // Swap the row with the one above or below; nothing at the list's ends.
    void MoveRowUp(int row);
    void MoveRowDown(int row);

    static constexpr const wchar_t* kReasonUnreadable = L"图片解析异常";

    ConvertRowList<CImage2PDFItem> rows;

private:
    bool OnRowStartOrCancel(SOUI::EventArgs* pEvt);
    bool OnRowOpen(SOUI::EventArgs* pEvt);
    bool OnRowRemove(SOUI::EventArgs* pEvt);
    bool OnRowMoveUp(SOUI::EventArgs* pEvt);
    bool OnRowMoveDown(SOUI::EventArgs* pEvt);

    Widgets m_widgets;
    CImage2PDFController* m_controller;
};
