#pragma once
// The file list of the images-to-PDF page, in page order: owns its rows (one CImage2PDFItem per
// added image, shared with the missions), draws each row from its item, answers the row buttons
// (start or cancel, open the output, remove) and keeps the header's row count and the page's
// empty state (ConvertListAdapter); it adds the image size column, moving rows up and down, and
// the start buttons' switch-off in one-PDF mode.
// Made with new by the page, held by the list view's reference. UI thread, except AddItem,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>

#include "CImage2PDFItem.h"
#include "CImage2PDFController.h"
#include "ConvertListAdapter.h"

class CImage2PDFAdapter : public ConvertListAdapter<CImage2PDFItem, CImage2PDFController> {
public:
    // `controller` also says whether the list makes one PDF.
    CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

    // Loader: a new row for the image at `path`; the reason when it is refused: "已存在重复文件"
    // for a path already listed, "图片解析异常" for a file the image library cannot measure.
    std::wstring AddItem(const std::wstring& path);
    // Swap the row with the one above or below; nothing at the list's ends.
    void MoveRowUp(int row);
    void MoveRowDown(int row);

    static constexpr const wchar_t* kReasonUnreadable = L"图片解析异常";

private:
    bool OnRowMoveUp(SOUI::EventArgs* pEvt);
    bool OnRowMoveDown(SOUI::EventArgs* pEvt);
};
