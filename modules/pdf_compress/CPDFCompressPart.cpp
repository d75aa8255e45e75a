/*
 * Builds the PDF compression page: it names the layout's widgets for the shared list page,
 * attaches the list adapter and fills the three setting combos. The adapter and the combo handlers
 * work on the same controller, so a changed selection lands in the settings from which later
 * missions are made. InitParameters shows the stored values before it subscribes the handlers.
 */
#include "CPDFCompressPart.h"

#include "CModuleRegistry.h"
#include "ComboSelChangeGuard.h"
#include "EventCBSelChanging.h"
#include "SCtrlHeaderCtrl.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

// Gives -1 for an event of another type, which the range checks in the model and level handlers
// drop.
int NewSelection(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    return evt != nullptr ? evt->nCurSel : -1;
}

}  // namespace

ConvertPageNames CPDFCompressPart::Names() {
    return {kModuleId,   L"LAYOUT:part_pdf_compress", L"winPDFDropall", L"lvPDF", L"winPDFRight", L"btnPDFConvert",
            L"批量压缩", L"取消压缩", {L"PDF_compression", L"pdf", L"pdf"}};
}

CPDFCompressPart::CPDFCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CConvertListPage(mainWindow, partWindow, Names()) {
    if (SCtrlHeaderCtrl* header = FindChildCtrlHeader(L"lvPDFHeader"); header != nullptr) {
        header->SetFirstItemText(Tr(L"   文件名称"));
    }
    CPDFAdapter::Widgets widgets;
    widgets.dropFile = FindChildByName(L"btnDropfile");
    widgets.empty = FindChildByName(L"btnEmpty");
    widgets.fileList = FindChildByName(L"divFileList");
    widgets.rightPanel = FindChildByName(L"winPDFRight");
    widgets.header = FindChildCtrlHeader(L"lvPDFHeader");
    AttachAdapter(new CPDFAdapter(widgets, &m_controller));
}

void CPDFCompressPart::RegisterWithShell() {
    // The page is built inside the maker, with the windows passed to it.
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CPDFCompressPart(owner, partWindow);
    });
}

void CPDFCompressPart::InitParameters() {
    const CPDFOutParam& settings = m_controller.settings;
    SComboBoxEx* level = FindChildComboBoxEx(L"cbxPDFCompressLevel");
    if (level != nullptr) {
        AddComboItem(level, Tr(L"高"), 0);
        AddComboItem(level, Tr(L"中"), 1);
        AddComboItem(level, Tr(L"低"), 2);
        // The stored level is the entry's index, so the order above matters: SettingsFor turns 0
        // into 40 dpi, 1 into 72 and 2 into 150.
        level->SetCurSel(settings.level);
    }
    SComboBoxEx* model = FindChildComboBoxEx(L"cbxPDFCompressModel");
    if (model != nullptr) {
        AddComboItem(model, Tr(L"快速压缩"), 0);
        AddComboItem(model, Tr(L"自定义压缩"), 1);
        model->SetCurSel(settings.model);
    }
    // The level and ratio panels exclude each other; OnModelChanged repeats this pair of tests and
    // must stay in step.
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(settings.model == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(settings.model == 1, TRUE);
    SComboBoxEx* ratio = FindChildComboBoxEx(L"cbxPDFCompressRatio");
    if (ratio != nullptr) {
        for (int value = 10; value <= 100; value += 10) AddComboItem(ratio, win32::FormatW(L"%d", value).c_str(), value);
        // A stored ratio between the steps selects the step below it; below 10 none.
        ratio->SetCurSel(settings.ratio / 10 - 1);
    }
    // Bound after the first selections, so those run no handler.
    if (model != nullptr) model->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&CPDFCompressPart::OnModelChanged, this));
    if (level != nullptr) level->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&CPDFCompressPart::OnLevelChanged, this));
    if (ratio != nullptr) ratio->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(&CPDFCompressPart::OnRatioChanged, this));
    if (SWindow* help = FindChildByName(L"btnHelpCompressRatio"); help != nullptr) {
        help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    }
}

bool CPDFCompressPart::OnModelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    // Any other index leaves the panels and the stored model as they were.
    if (sel != 0 && sel != 1) return true;
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(sel == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(sel == 1, TRUE);
    // A mission copies the settings when it is created, so this reaches only missions made
    // afterwards.
    m_controller.settings.model = sel;
    return true;
}

bool CPDFCompressPart::OnLevelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    // The accepted range matches the three entries added in InitParameters; a fourth level needs
    // both changed.
    if (sel >= 0 && sel <= 2) m_controller.settings.level = sel;
    return true;
}

bool CPDFCompressPart::OnRatioChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    // Reverses the index computed in InitParameters: entry 0 stores 10 and entry 6 stores 70,
    // which selects 70 / 10 - 1 = 6 again.
    m_controller.settings.ratio = NewSelection(pEvt) * 10 + 10;
    return true;
}
