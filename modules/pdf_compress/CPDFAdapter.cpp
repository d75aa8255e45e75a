#include "CPDFAdapter.h"

#include "CPDFCompressController.h"
#include "VideoFormats.h"

using namespace SOUI;

CPDFAdapter::CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller)
    : ConvertListAdapter(widgets, controller) {}

std::wstring CPDFAdapter::AddPath(const std::wstring& path) {
    if (!IsPdfExtension(path)) return kReasonUnsupported;
    return rows.Add(path);
}

void CPDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = BeginRow(position, pItem, xmlTemplate);
    if (!item) return;
    std::wstring resultText;
    {
        std::lock_guard<std::mutex> lock(item->itemMutex);
        resultText = item->resultText;
    }
    SetRowText(pItem, L"itemCompressSize", resultText);
    ApplyRowState(pItem, ReadRowState(*item));
}
