#pragma once
// The file list of the PDF compression page: owns its rows (one CPDFCompressItem per added PDF,
// shared with the missions), draws each row from its item, answers the row buttons (start or
// cancel, open the output, remove) and keeps the header's row count and the page's empty state.
// Made with new by the page, held by the list view's reference. UI thread, except AddPath,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>

#include "CConvertListAdapter.h"
#include "CPDFCompressItem.h"

#include "CPDFCompressController.h"

namespace SOUI {
class SCtrlHeaderCtrl;
class SItemPanel;
}  // namespace SOUI

class CPDFAdapter : public CConvertListAdapter<CPDFCompressItem, CPDFCompressController> {
public:
    // The widgets the empty state switches, and the page's header; any may be null.
    struct Widgets {
        SOUI::SWindow* dropFile = nullptr;   // btnDropfile
        SOUI::SWindow* empty = nullptr;      // btnEmpty
        SOUI::SWindow* fileList = nullptr;   // divFileList
        SOUI::SWindow* rightPanel = nullptr; // winPDFRight
        SOUI::SCtrlHeaderCtrl* header = nullptr;  // lvPDFHeader
    };

    CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

    // Loader: a new row for a PDF `path`; the reason when it is refused: "不支持该文件格式"
    // for anything but the extension pdf in any case, "文件路径过长或无法读取" for a FIFO, socket or
    // device, "已存在重复文件" for a path already listed.
    std::wstring AddPath(const std::wstring& path);

    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";
    void UpdateHeaderText() override;
    // The translated "   文件名称（%d）", or "   文件名称" for an empty list.
    static std::wstring HeaderText(int count);

private:
    SOUI::SCtrlHeaderCtrl* m_header;
};
