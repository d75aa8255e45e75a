#pragma once
// The file list of the images-to-PDF page, in page order: the rows of the shared list
// (CConvertListAdapter) with each image's size in pixels, buttons that move a row up or down,
// and the rows' start buttons switched off while the list makes one PDF.
// Made with new by the page, held by the list view's reference. UI thread, except AddItem,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>

#include "CConvertListAdapter.h"
#include "CImage2PDFController.h"
#include "CImage2PDFItem.h"

namespace SOUI {
class SCtrlHeaderCtrl;
class SItemPanel;
}  // namespace SOUI

class CImage2PDFAdapter : public CConvertListAdapter<CImage2PDFItem, CImage2PDFController> {
public:
    static constexpr const wchar_t* kReasonUnreadable = L"图片解析异常";

    struct Widgets {
        PanelWidgets panel;                       // btnDropfile, btnEmpty, divFileList, winParamRight
        SOUI::SCtrlHeaderCtrl* header = nullptr;  // listViewHeader
    };

    // `controller` also says whether the list makes one PDF; may be null.
    CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    void UpdateHeaderText() override;

    // Loader: a new row for the image at `path`; the reason when it is refused: "已存在重复文件"
    // for a path already listed, "图片解析异常" for a file the image library cannot measure.
    std::wstring AddItem(const std::wstring& path);
    // Swap the row with the one above or below; nothing at the list's ends.
    void MoveRowUp(int row);
    void MoveRowDown(int row);

private:
    bool OnRowMoveUp(SOUI::EventArgs* pEvt);
    bool OnRowMoveDown(SOUI::EventArgs* pEvt);

    SOUI::SCtrlHeaderCtrl* m_header;
};
