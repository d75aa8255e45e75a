#include "LVAdapterErrorResultData.h"

#include <algorithm>

#include "CtrlNames.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "WindowTextFit.h"

namespace SOUI {

namespace {

constexpr int kOneLineWidth = 100000;  // wider than any reason

int ReadHeight(pugi::xml_node node, const char* name, int fallback) {
    const pugi::xml_attribute attr = node.attribute(name);
    return attr ? attr.as_int(fallback) : fallback;
}

}  // namespace

int LVAdapterErrorResultData::getItemViewType(int position, DWORD /*dwState*/) {
    if (position < 0 || position >= getCount()) return kFileView;
    return m_rows[static_cast<size_t>(position)].kind == kHeadingRow ? kHeadingView : kFileView;
}

CSize LVAdapterErrorResultData::getViewDesiredSize(int position, SItemPanel* pItem, const CRect& /*rcContainer*/) {
    if (getItemViewType(position, 0) != kHeadingView) return CSize(0, m_textHeight);
    SWindow* text = pItem != nullptr ? pItem->FindChildByName(CtrlName(CN_text_header)) : nullptr;
    if (text == nullptr) return CSize(0, m_titleHeight);
    // A reason too long for one line wraps (an engine's record names its call and its cause):
    // the row grows by the lines it adds.
    pItem->UpdateChildrenPosition();
    const int wrapped = text->GetDesiredSize(text->GetWindowRect().Width(), -1).cy;
    const int oneLine = text->GetDesiredSize(kOneLineWidth, -1).cy;
    return CSize(0, m_titleHeight + std::max(0, wrapped - oneLine));
}

void LVAdapterErrorResultData::InitByTemplate(pugi::xml_node xmlTemplate) {
    m_titleHeight = ReadHeight(xmlTemplate, "titleHeight", kDefaultTitleHeight);
    m_textHeight = ReadHeight(xmlTemplate, "textHeight", kDefaultTextHeight);
}

void LVAdapterErrorResultData::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    if (position < 0 || position >= getCount() || pItem == nullptr) return;
    const Row& row = m_rows[static_cast<size_t>(position)];
    const bool heading = getItemViewType(position, 0) == kHeadingView;
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate.child(heading ? "itemtitle" : "itemtext"));

    if (heading) {
        if (SWindow* bar = pItem->FindChildByName(CtrlName(CN_img_header))) {
            bar->SetAttribute(L"class", m_exportMode ? L"dlg_error_list_itemtitle_img_export"
                                                     : L"dlg_error_list_itemtitle_img_import");
        }
        if (SWindow* text = pItem->FindChildByName(CtrlName(CN_text_header))) text->SetWindowText(row.text);
        return;
    }
    SWindow* text = pItem->FindChildByName(CtrlName(CN_edit_txt));
    if (text == nullptr) return;
    // The kit keeps one subscription of the same handler, so a reused panel is not doubled.
    text->SubscribeEvent(EventSwndStateChanged::EventID,
                         MemberFunctionSlot<LVAdapterErrorResultData>(&LVAdapterErrorResultData::OnFileTextStateChanged, this));
    // Children made just now have no width yet: the panel already has its row's width.
    pItem->UpdateChildrenPosition();
    text->SetWindowText(EllipsizeTextMiddle(row.text, text));
    text->SetToolTipText(row.text);
}

bool LVAdapterErrorResultData::OnFileTextStateChanged(EventArgs* pEvt) {
    auto* evt = static_cast<EventSwndStateChanged*>(pEvt);
    auto* text = dynamic_cast<SWindow*>(evt->sender);
    if (text == nullptr || !evt->CheckState(WndState_Hover)) return false;
    text->SetAttribute(L"class", (evt->dwNewState & WndState_Hover) != 0 ? L"dlg_error_list_itemedit2"
                                                                         : L"dlg_error_list_itemedit1");
    return true;
}

}  // namespace SOUI
