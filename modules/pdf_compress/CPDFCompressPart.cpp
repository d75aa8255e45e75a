#include "CPDFCompressPart.h"

#include "CModuleRegistry.h"
#include "ComboSelChangeGuard.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

int NewSelection(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    return evt != nullptr ? evt->nCurSel : -1;
}

ConvertListPageNames PageNames() {
    ConvertListPageNames names;
    names.moduleId = CPDFCompressPart::kModuleId;
    names.layout = L"LAYOUT:part_pdf_compress";
    names.header = L"lvPDFHeader";
    names.list = L"lvPDF";
    names.dropArea = L"winPDFDropall";
    names.paramPanel = L"winPDFRight";
    names.convertButton = L"btnPDFConvert";
    names.startCaption = L"批量压缩";
    names.cancelCaption = L"取消压缩";
    names.usage = {L"PDF_compression", L"pdf", L"pdf"};
    return names;
}

}  // namespace

CPDFCompressPart::CPDFCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : ConvertListPage(mainWindow, partWindow, PageNames()) {
    CPDFAdapter::Widgets widgets;
    widgets.dropFile = FindChildByName(L"btnDropfile");
    widgets.empty = FindChildByName(L"btnEmpty");
    widgets.fileList = FindChildByName(L"divFileList");
    widgets.paramPanel = FindChildByName(m_names.paramPanel);
    widgets.header = FindChildCtrlHeader(m_names.header);
    AttachAdapter(new CPDFAdapter(widgets, &m_controller));
}

void CPDFCompressPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CPDFCompressPart(owner, partWindow);
    });
}

std::wstring CPDFCompressPart::AcceptFile(const std::wstring& path) { return m_adapter->AddPath(path); }

const std::vector<COMDLG_FILTERSPEC>& CPDFCompressPart::FileFilters() const {
    static const std::vector<COMDLG_FILTERSPEC> filters = {{L"PDF File (*.pdf)", L"*.pdf"}};
    return filters;
}

void CPDFCompressPart::OnInit() {
    if (!InitListPage()) return;
    FillParameterCombos();
    auto bindCombo = [this](const wchar_t* name, bool (CPDFCompressPart::*handler)(EventArgs*)) {
        if (SComboBoxEx* c = FindChildComboBoxEx(name); c != nullptr) {
            c->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(handler, this));
        }
    };
    bindCombo(L"cbxPDFCompressModel", &CPDFCompressPart::OnModelChanged);
    bindCombo(L"cbxPDFCompressLevel", &CPDFCompressPart::OnLevelChanged);
    bindCombo(L"cbxPDFCompressRatio", &CPDFCompressPart::OnRatioChanged);
    if (SWindow* help = FindChildByName(L"btnHelpCompressRatio"); help != nullptr) {
        help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    }
    FinishFirstInit();
}

void CPDFCompressPart::FillParameterCombos() {
    const CPDFOutParam& settings = m_controller.settings;
    if (SComboBoxEx* level = FindChildComboBoxEx(L"cbxPDFCompressLevel"); level != nullptr) {
        AddComboItem(level, Tr(L"高"), 0);
        AddComboItem(level, Tr(L"中"), 1);
        AddComboItem(level, Tr(L"低"), 2);
        level->SetCurSel(settings.level);
    }
    if (SComboBoxEx* model = FindChildComboBoxEx(L"cbxPDFCompressModel"); model != nullptr) {
        AddComboItem(model, Tr(L"快速压缩"), 0);
        AddComboItem(model, Tr(L"自定义压缩"), 1);
        model->SetCurSel(settings.model);
    }
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(settings.model == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(settings.model == 1, TRUE);
    if (SComboBoxEx* ratio = FindChildComboBoxEx(L"cbxPDFCompressRatio"); ratio != nullptr) {
        for (int value = 10; value <= 100; value += 10) AddComboItem(ratio, win32::FormatW(L"%d", value).c_str(), value);
        // A stored ratio between the steps selects the step below it; below 10 none.
        ratio->SetCurSel(settings.ratio / 10 - 1);
    }
}

// --- parameters ---

bool CPDFCompressPart::OnModelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    if (sel != 0 && sel != 1) return true;
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(sel == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(sel == 1, TRUE);
    m_controller.settings.model = sel;
    return true;
}

bool CPDFCompressPart::OnLevelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    if (sel >= 0 && sel <= 2) m_controller.settings.level = sel;
    return true;
}

bool CPDFCompressPart::OnRatioChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    m_controller.settings.ratio = NewSelection(pEvt) * 10 + 10;
    return true;
}
