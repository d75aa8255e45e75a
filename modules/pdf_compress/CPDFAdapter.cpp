/*
 * Fills the PDF compression list: it screens and adds paths, draws rows and writes the file count
 * into the header. AddPath refuses by extension first, then by kind of file, and leaves the last
 * decision to the row store, whose reason it passes on.
 */
#include "CPDFAdapter.h"

#include "CPDFCompressController.h"
#include "SCtrlHeaderCtrl.h"
#include "SDlgMain.h"
#include "SourceFile.h"
#include "TextConvert.h"
#include "VideoFormats.h"

using namespace SOUI;

namespace {

CPDFAdapter::PanelWidgets PanelOf(const CPDFAdapter::Widgets& widgets) {
    CPDFAdapter::PanelWidgets panel;
    panel.dropFile = widgets.dropFile;
    panel.empty = widgets.empty;
    panel.fileList = widgets.fileList;
    panel.rightPanel = widgets.rightPanel;
    return panel;
}

}  // namespace

CPDFAdapter::CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller)
    : CConvertListAdapter(PanelOf(widgets), controller), m_header(widgets.header) {}

std::wstring CPDFAdapter::AddPath(const std::wstring& path) {
    if (!IsPdfExtension(path)) return kReasonUnsupported;
    // A FIFO would block whoever opened it, a device would never end.
    if (win32::ClassifySource(ToUtf8(path)) == win32::SourceKind::kSpecial) return SDlgMain::kReasonUnreadableName;
    return rows.Add(path);
}

void CPDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    // The cells are built only for a panel that has none; one that already has them is just
    // refilled.
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
    FillCommonCells(pItem, position, *item);
    // Stays empty unless ApplyItemLook runs the callback, and is set either way, so a reused panel
    // does not show another row's result.
    std::wstring resultText;
    ApplyItemLook(pItem, *item, [&] { resultText = item->resultText; });
    convert_list::SetText(pItem, L"itemCompressSize", resultText);
}

std::wstring CPDFAdapter::HeaderText(int count) {
    if (count == 0) return convert_list::Tr(L"   文件名称").c_str();
    return win32::FormatW(convert_list::Tr(L"   文件名称（%d）"), count);
}

// The header may be null, in which case the count is not shown.
void CPDFAdapter::UpdateHeaderText() {
    if (m_header != nullptr) m_header->SetFirstItemText(HeaderText(rows.Count()).c_str());
}
