/*
 * Fills the rows of the image list view from the item list and hands clicks on the row buttons to
 * the listener. getView creates a panel's widgets once and then rewrites their contents for the
 * position asked for, so a panel can serve different rows over time. The row number travels in
 * each button's user data: Subscribe stores it and RowOfSender reads it back when a click arrives.
 * The start and remove handlers ask for a redraw after changing the list, which gives the buttons
 * their current numbers again.
 */
#include "CiAdapterList.h"

#include "CiImageList.h"
#include "ConvertRowLook.h"
#include "IImgListItemClickListener.h"
#include "ImgRowLook.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "SMgrTooltip.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

// The image list's template names its status widgets and buttons its own way.
ConvertRowWidgetNames ImageRowNames() {
    // The start, open and remove names are also looked up directly in getView and FillRow, so a
    // rename in the template has to be made there too.
    ConvertRowWidgetNames names;
    names.statusText = L"item_txt_status";
    names.icon = L"img_state";
    names.status = L"winStatus";
    names.state = L"win_image_state";
    names.progressBox = L"win_imgprogress";
    names.bar = L"imgprogress";
    names.start = L"btn_lvstart";
    names.open = L"btn_lvopenfiledir";
    names.remove = L"btn_lvremove";
    return names;
}

// The depth of -1 searches all levels below the panel. The result is null when the template has no
// such widget, so callers test it.
SWindow* Find(SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

void SetTextAndTip(SWindow* panel, const wchar_t* name, const SStringW& text, const SStringW& tip) {
    if (SWindow* w = Find(panel, name); w != nullptr) {
        w->SetWindowText(text);
        w->SetToolTipText(tip);
    }
}

// A cell whose value is not known yet shows `missing` rather than staying empty.
void SetFact(SWindow* panel, const wchar_t* name, const SStringW& value, const wchar_t* missing) {
    const SStringW shown = value.IsEmpty() ? SStringW(missing) : value;
    SetTextAndTip(panel, name, shown, shown);
}

template <class Handler>
void Subscribe(SWindow* button, CiAdapterList* adapter, Handler handler, int row) {
    if (button == nullptr) return;
    button->SetUserData(static_cast<ULONG_PTR>(row));
    // The kit keeps one subscription per handler, so a reused panel never fires twice.
    button->SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<CiAdapterList>(handler, adapter));
}

}  // namespace

// The four pointers are kept as they are and never released here, so the objects must outlive the
// adapter.
CiAdapterList::CiAdapterList(CiImageList* itemList, IImgListItemClickListener* clickListener, IToolTip* rowTooltip,
                             SMgrTooltip* tooltipManager)
    : m_itemList(itemList), m_clickListener(clickListener), m_rowTooltip(rowTooltip), m_tooltipManager(tooltipManager) {}

int CiAdapterList::getCount() { return m_itemList != nullptr ? m_itemList->Count() : 0; }

SStringW CiAdapterList::GetColumnName(int iCol) const { return win32::FormatW(L"col%d", iCol).c_str(); }

bool CiAdapterList::MoveItems(int /*dropIndex*/, SelectionList& /*selection*/) { return false; }

void CiAdapterList::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    if (pItem == nullptr) return;
    // Only an empty panel gets children; a reused one keeps its widgets and has their contents
    // replaced below.
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
    const CiImageItem item = m_itemList != nullptr ? m_itemList->GetAt(position) : CiImageItem();
    FillRow(pItem, item);
    Subscribe(Find(pItem, L"btn_lvstart"), this, &CiAdapterList::OnRowStartOrCancel, position);
    Subscribe(Find(pItem, L"btn_lvremove"), this, &CiAdapterList::OnRowRemove, position);
    Subscribe(Find(pItem, L"btn_lvopenfiledir"), this, &CiAdapterList::OnRowOpen, position);
}

void CiAdapterList::FillRow(SWindow* row, const CiImageItem& item) const {
    if (row == nullptr) return;
    SWindow* name = Find(row, L"imgname");
    if (name != nullptr && m_rowTooltip != nullptr && m_tooltipManager != nullptr) {
        m_tooltipManager->SetToolTip(name, m_rowTooltip);
    }
    // The cell shows the bare file name while its tip carries the full path.
    if (item.fileName.IsEmpty()) {
        SetTextAndTip(row, L"imgname", L"无", L"无");
    } else {
        SetTextAndTip(row, L"imgname", item.fileName, item.path);
    }
    SetFact(row, L"imgsize", item.sizeText, L"loading...");
    // An output size of 0 stands for no result, as after a reset, a cancel or a failure, and shows
    // as dashes.
    if (SWindow* zip = Find(row, L"zipsize"); zip != nullptr) {
        zip->SetWindowText(item.outputSize != 0 ? item.outputSizeText : SStringW(L" --"));
    }
    SetFact(row, L"imgresolute", item.dimensionText, L"loading...");
    ApplyRowLook(row, ImgRowLookFor(item), ImageRowNames());
    // Comes after ApplyRowLook so that the button ends up enabled whatever the look did to it:
    // during a run the same button cancels the row.
    if (SWindow* start = Find(row, L"btn_lvstart"); start != nullptr) start->EnableWindow(TRUE, FALSE);
}

// Gives -1 when there is no event or its sender is not a window.
int CiAdapterList::RowOfSender(EventArgs* pEvt) {
    auto* window = pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr;
    return window != nullptr ? static_cast<int>(window->GetUserData()) : -1;
}

bool CiAdapterList::OnRowStartOrCancel(EventArgs* pEvt) {
    if (m_itemList == nullptr || m_clickListener == nullptr) return false;
    const int row = RowOfSender(pEvt);
    if (row >= 0 && row < getCount()) {
        const CiImageItem item = m_itemList->GetAt(row);
        // The listener's answer becomes the row's run state, so a refused start has to return the
        // state it was given to leave the row unchanged.
        const int runState = m_clickListener->StartOrCancelItem(row, item.path, item.runState);
        m_itemList->SetRunStateAt(row, runState);
    }
    notifyDataSetChanged();
    return true;
}

bool CiAdapterList::OnRowOpen(EventArgs* pEvt) {
    if (m_clickListener == nullptr) return false;
    return m_clickListener->OpenOutput(RowOfSender(pEvt));
}

// The row is not range-checked here, so the listener can receive -1. After a removal the later
// rows move up by one, and the redraw renumbers their buttons.
bool CiAdapterList::OnRowRemove(EventArgs* pEvt) {
    if (m_itemList == nullptr || m_clickListener == nullptr) return false;
    const bool removed = m_clickListener->RemoveItem(RowOfSender(pEvt));
    if (removed) notifyDataSetChanged();
    return removed;
}
