/*
 * Connects one page of the main window to its widgets and keeps its conversion settings in step
 * with the controls. The constructor collects the list widgets by name and hands them to the
 * adapter together with the page's controller. InitParameters then shows the values held in
 * m_controller.settings and subscribes the three handlers, which write each later choice straight
 * back to those settings. Paths enter through AcceptPath, which filters them before the adapter's
 * list sees them.
 */
#include "CPDF2ImagePart.h"

#include "CModuleRegistry.h"
#include "CPDFAdapter.h"
#include "ComboSelChangeGuard.h"
#include "EventCBSelChanging.h"
#include "SRadioBox.h"
#include "SourceFile.h"
#include "Utf.h"
#include "VideoFormats.h"

using namespace SOUI;

// Each resolution is 96 times the percentage in its text: 50% gives 48, 400% gives 384.
// InitParameters loops over exactly five entries, so a change in their number must be made there
// and in the header too.
const CPDF2ImagePart::DpiChoice CPDF2ImagePart::kDpiChoices[5] = {
    {L"压缩品质（50%）", 48},  {L"普通品质（100%）", 96},  {L"标准品质（200%）", 192},
    {L"高清品质（300%）", 288}, {L"超清品质（400%）", 384},
};

ConvertPageNames CPDF2ImagePart::Names() {
    return {kModuleId,   L"LAYOUT:part_pdf2image", L"winDropall", L"divListView", L"winParamRight", L"btnConvert",
            L"批量转换", L"取消转换", {L"PDF_image", L"pdf", L"pdf"}};
}

CPDF2ImagePart::CPDF2ImagePart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CConvertListPage(mainWindow, partWindow, Names()) {
    SWindow* header = FindChildByName(L"divFakeListHeader");
    if (header != nullptr) {
        if (SWindow* first = header->GetWindow(GSW_FIRSTCHILD); first != nullptr) first->SetWindowText(Tr(L"文件名称"));
    }
    CPDF2ImageAdapter::Widgets widgets;
    widgets.panel.dropFile = FindChildByName(L"btnDropfile");
    widgets.panel.empty = FindChildByName(L"btnEmpty");
    widgets.panel.fileList = FindChildByName(L"divFileList");
    widgets.panel.rightPanel = FindChildByName(L"winParamRight");
    widgets.header = header;
    widgets.list = FindChildMCListViewEx(L"divListView");
    AttachAdapter(new CPDF2ImageAdapter(widgets, &m_controller));
}

void CPDF2ImagePart::RegisterWithShell() {
    // Only the maker is stored here; a page is built when the maker is called with its owner and
    // part window.
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CPDF2ImagePart(owner, partWindow);
    });
}

std::wstring CPDF2ImagePart::AcceptPath(const std::wstring& path) {
    if (!IsPdfExtension(path)) return CPDFAdapter::kReasonUnsupported;
    // Counting the pages of a FIFO or device would block or read without end.
    if (win32::ClassifySource(win32::PathToNative(path)) == win32::SourceKind::kSpecial) {
        return SDlgMain::kReasonUnreadableName;
    }
    int code = 0;
    std::wstring reason;
    // Only the reason goes back to the caller; the code is dropped.
    m_adapter->AddItem(path, code, reason);
    return reason;
}

void CPDF2ImagePart::InitParameters() {
    const CPDF2ImageOutParam& settings = m_controller.settings;
    if (SWindow* formats = FindChildByName(L"divPicFmtSwitch"); formats != nullptr) {
        int position = 1;
        for (SWindow* child = formats->GetWindow(GSW_FIRSTCHILD); child != nullptr; child = child->GetNextSibling()) {
            // Positions count from 1 and picfmt from 0, so picfmt 2 checks the third child. Every
            // child is counted, radio button or not, so an extra widget placed before the buttons
            // would shift the choice.
            if (position == settings.picfmt + 1) child->SetCheck(TRUE);
            if (sobj_cast<SRadioBox>(child) != nullptr) {
                child->SubscribeEvent(EVT_CMD, Subscriber(&CPDF2ImagePart::OnPicFormatChanged, this));
            }
            ++position;
        }
    }
    if (SComboBoxEx* dpi = FindChildComboBoxEx(L"cbxPDFOutputDPI"); dpi != nullptr) {
        int selected = -1;
        for (int i = 0; i < 5; ++i) {
            AddComboItem(dpi, Tr(kDpiChoices[i].text), kDpiChoices[i].dpi);
            if (selected < 0 && kDpiChoices[i].dpi == settings.outputdpi) selected = i;
        }
        // A stored resolution that is none of the five stays in use with nothing selected.
        dpi->SetCurSel(selected);
        // Subscribed after the stored choice is selected, so filling the combo cannot reach
        // OnDpiChanged and overwrite the setting.
        dpi->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&CPDF2ImagePart::OnDpiChanged, this));
    }
    if (SWindow* longPicture = FindChildByName(L"checkOutputLongPicture"); longPicture != nullptr) {
        longPicture->SetCheck(settings.islongpic != 0);
        longPicture->SubscribeEvent(EVT_CMD, Subscriber(&CPDF2ImagePart::OnLongPictureChecked, this));
    }
}

bool CPDF2ImagePart::OnPicFormatChanged(EventArgs* pEvt) {
    auto* radio = sobj_cast<SWindow>(pEvt->sender);
    if (radio == nullptr) return true;
    // The format comes from the button's user data, while InitParameters checks a button by
    // position: the two agree only if the first child carries 0, the second 1 and the third 2.
    const auto format = static_cast<int>(radio->GetUserData());
    // A value outside 0 to 2 leaves the previous format in force.
    if (format >= 0 && format <= 2) m_controller.settings.picfmt = format;
    return true;
}

bool CPDF2ImagePart::OnDpiChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    SComboBoxEx* dpi = FindChildComboBoxEx(L"cbxPDFOutputDPI");
    if (evt == nullptr || dpi == nullptr || dpi->GetListBox() == nullptr) return true;
    // The item data is the resolution stored with the text in InitParameters, so picking the third
    // item sets 192, not its index 2.
    m_controller.settings.outputdpi = static_cast<int32_t>(dpi->GetListBox()->GetItemData(evt->nCurSel));
    return true;
}

bool CPDF2ImagePart::OnLongPictureChecked(EventArgs* pEvt) {
    auto* box = sobj_cast<SWindow>(pEvt->sender);
    if (box != nullptr) m_controller.settings.islongpic = box->IsChecked() ? 1 : 0;
    return true;
}
