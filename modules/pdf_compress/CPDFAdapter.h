#pragma once
// The file list of the PDF compression page: owns its rows (one CPDFCompressItem per added PDF,
// shared with the missions), draws each row from its item, answers the row buttons (start or
// cancel, open the output, remove) and keeps the header's row count and the page's empty state.
// Made with new by the page, held by the list view's reference. UI thread, except AddPath,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>
#include <vector>

#include "CPDFCompressItem.h"
#include "ConvertRowList.h"
#include "PageActions.h"
#include "SMcAdapterBaseEx.h"

class CPDFCompressController;

namespace SOUI {
class SCtrlHeaderCtrl;
class SItemPanel;
}  // namespace SOUI

class CPDFAdapter : public SOUI::SMcAdapterBaseEx {
public:
    using ItemPtr = std::shared_ptr<CPDFCompressItem>;

    // The widgets the empty state switches (rightPanel winPDFRight), and the page's header
    // lvPDFHeader; any may be null.
    using Widgets = ListStateWidgets;

    CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller);

    int getCount() override;
    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    SOUI::SStringW GetColumnName(int iCol) const override;
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override;

    // Loader: a new row for a PDF `path`; the reason when it is refused: "不支持该文件格式"
    // for anything but the extension pdf in any case, "已存在重复文件" for a path already listed.
    std::wstring AddPath(const std::wstring& path);

    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";
    // A row whose item is working is cancelled first. The last row going shows the empty state.
    void RemoveItem(int row);
    // Releases every row; cancels nothing (the page calls it only while nothing runs).
    void RemoveAll();
    void UpdateHeaderText();
    void ShowEmptyListUi();
    // The translated "   文件名称（%d）", or "   文件名称" for an empty list.
    static std::wstring HeaderText(int count) { return ListHeaderText(count); }
    const Widgets& GetWidgets() const { return m_widgets; }

    ConvertRowList<CPDFCompressItem> rows;

private:
    bool OnRowStartOrCancel(SOUI::EventArgs* pEvt);
    bool OnRowOpen(SOUI::EventArgs* pEvt);
    bool OnRowRemove(SOUI::EventArgs* pEvt);

    Widgets m_widgets;
    CPDFCompressController* m_controller;
};
