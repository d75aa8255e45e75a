/*
 * Rows are added by AddItem on the loader's thread and shown by getView, which fills a panel from
 * its item whenever the list asks for that position. The same draw fits the header's last cell to
 * the scroll bar, so the titles stay in line with the columns. A click on a row's selection button
 * goes to OnRowSelectPages, which finds the row again from the event and runs the dialog on its
 * item.
 */
#include "CPDF2ImageAdapter.h"

#include "RowPageSelection.h"
#include "SMCListViewEx.h"

using namespace SOUI;

CPDF2ImageAdapter::CPDF2ImageAdapter(const Widgets& widgets, CPDF2ImageController* controller)
    : CConvertListAdapter(widgets.panel, controller),
      m_header(widgets.header),
      m_list(widgets.list),
      m_runDialog(RunPageSelectionDialog) {}

// The text from rows.Add is the result: empty means the row was added. The kReasonUnreadable that
// the check below returns for a page count of 0 becomes -1, and any other text is reported as a
// duplicate, -9.
bool CPDF2ImageAdapter::AddItem(const std::wstring& path, int& errorCode, std::wstring& errorText) {
    errorText = rows.Add(path, [](const CPDF2ImageItem& item) {
        return item.pageCount > 0 ? std::wstring() : std::wstring(kReasonUnreadable);
    });
    if (errorText.empty()) {
        errorCode = 0;
        return true;
    }
    errorCode = errorText == kReasonUnreadable ? kErrorUnreadable : kErrorDuplicate;
    return false;
}

void CPDF2ImageAdapter::AlignHeaderWithList() {
    if (m_header == nullptr || m_list == nullptr) return;
    SWindow* filler = m_header->FindChildByName(L"header_empty_item", -1);
    // Leaving before m_fillerWidth is stored lets a later draw try again.
    if (filler == nullptr) return;
    const int width = HeaderFillerWidth(m_list->HasScrollBar(TRUE) != FALSE, m_list->GetSbWidth());
    // Every drawn row asks again: only a change lays the header row out anew.
    if (width == m_fillerWidth) return;
    m_fillerWidth = width;
    filler->SetAttribute(L"width", std::to_wstring(width).c_str(), TRUE);
    m_header->RequestRelayout();
}

void CPDF2ImageAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    // Only a panel without children is built from the template. One that has them is filled again,
    // so whatever an earlier row left in it must be set anew below.
    if (pItem->GetChildrenCount() == 0) {
        pItem->CreateChildren(xmlTemplate);
        // The selection text is fitted to its button, which needs its width now.
        pItem->UpdateChildrenPosition();
    }
    AlignHeaderWithList();
    FillCommonCells(pItem, position, *item);
    SWindow* select = convert_list::Find(pItem, L"btnSelectPage");
    if (select != nullptr) {
        SubscribeRowButton(pItem, L"btnSelectPage", &CPDF2ImageAdapter::OnRowSelectPages);
        ShowRowPageSelectionText(select, RowPageSelectionText(item->GetPageSelection(), item->pageCount));
        // Enabled before the stage is looked at, as the panel may last have shown a working row
        // that disabled the button.
        select->EnableWindow(TRUE, TRUE);
    }
    convert_list::SetText(pItem, L"itemPageCount", std::to_wstring(item->pageCount));
    const int stage = ApplyItemLook(pItem, *item, [] {});
    // A queued or running row keeps its pages; a stage outside the four leaves the button enabled.
    if (select != nullptr && stage == StageWorking) select->EnableWindow(FALSE, TRUE);
}

bool CPDF2ImageAdapter::OnRowSelectPages(EventArgs* pEvt) {
    const ItemPtr item = rows.At(RowOfSender(pEvt));
    if (!item) return false;
    // The redraw puts the new selection's text on the button.
    if (EditRowPageSelection(*item, m_runDialog)) notifyDataSetChanged();
    return true;
}

// The count goes in after translation, so a translated text must keep its single %d.
std::wstring CPDF2ImageAdapter::HeaderText(int count) {
    if (count == 0) return convert_list::Tr(L"文件名称").c_str();
    return win32::FormatW(convert_list::Tr(L"文件名称（%d）"), count);
}

void CPDF2ImageAdapter::UpdateHeaderText() {
    if (m_header == nullptr) return;
    if (SWindow* first = m_header->GetWindow(GSW_FIRSTCHILD); first != nullptr) {
        first->SetWindowText(HeaderText(rows.Count()).c_str());
    }
}
