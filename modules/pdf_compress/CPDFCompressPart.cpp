#include "CPDFCompressPart.h"

#include "CModuleRegistry.h"
#include "ComboSelChangeGuard.h"
#include "EventCBSelChanging.h"
#include "FileListLoad.h"
#include "PageActions.h"
#include "SApplication.h"
#include "SButton.h"
#include "SComboBoxEx.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

constexpr COMDLG_FILTERSPEC kPdfFilter[] = {{L"PDF File (*.pdf)", L"*.pdf"}};

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

int NewSelection(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    return evt != nullptr ? evt->nCurSel : -1;
}

}  // namespace

CPDFCompressPart::CPDFCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CBatchPageWith(mainWindow, partWindow, kModuleId, {L"PDF_compression", L"pdf", L"pdf"},
                     {L"LAYOUT:part_pdf_compress", L"btnPDFConvert", L"lvPDF", L"lvPDFHeader", L"winPDFRight",
                      L"winPDFDropall"}) {
    AttachAdapter(new CPDFAdapter(m_listWidgets, &m_controller));
}

void CPDFCompressPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CPDFCompressPart(owner, partWindow);
    });
}

// --- activation ---

void CPDFCompressPart::OnInit() {
    ShowListState(m_listWidgets, m_adapter->getCount() > 0);
    ResetTotalProgress();
    FillOutputCombo(m_controller.settings.outputType != 0);
    m_batch.tally.Reset();
    m_adapter->UpdateHeaderText();
    if (m_bInitialised) {
        m_adapter->notifyDataSetChanged();
        return;
    }
    FillParameterCombos();
    BindHandlers();
    CopyOutputFromSettings();
    if (SWindow* help = FindChildByName(L"btnHelpCompressRatio"); help != nullptr) {
        help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    }
    m_bInitialised = true;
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

void CPDFCompressPart::BindHandlers() {
    BindPageButtons(L"btnAdd", L"btnAddFolder");
    auto bindCombo = [this](const wchar_t* name, bool (CPDFCompressPart::*handler)(EventArgs*)) {
        if (SComboBoxEx* c = FindChildComboBoxEx(name); c != nullptr) {
            c->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(handler, this));
        }
    };
    bindCombo(L"cbxPDFCompressModel", &CPDFCompressPart::OnModelChanged);
    bindCombo(L"cbxPDFCompressLevel", &CPDFCompressPart::OnLevelChanged);
    bindCombo(L"cbxPDFCompressRatio", &CPDFCompressPart::OnRatioChanged);
    AttachOutputFolder();
}

void CPDFCompressPart::UpdateListUi() {
    ShowListState(m_listWidgets, m_adapter->getCount() > 0);
    m_adapter->UpdateHeaderText();
}

// --- parameters and output folder ---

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

// --- adding files ---

const COMDLG_FILTERSPEC* CPDFCompressPart::FileTypes(UINT& count) const {
    count = 1;
    return kPdfFilter;
}

void CPDFCompressPart::LoadFiles(std::vector<std::wstring> paths) {
    RunFileListLoad(
        *this, paths, [this](const std::wstring& path) { return m_adapter->AddPath(path); }, m_bInitialised,
        [this] { return m_adapter->getCount() > 0; }, kModuleId);
}

// --- the batch run ---

BatchProgress CPDFCompressPart::TotalProgress() { return ComputeBatchProgress(m_adapter->rows.Snapshot()); }

void CPDFCompressPart::OnRowFinished(WPARAM row) { m_batch.OnFileFinished(*reinterpret_cast<const CPDFCompressItem*>(row)); }

std::wstring CPDFCompressPart::FirstExistingOutput() {
    return CPageBatchRun::FirstExistingOutput(m_adapter->rows.Snapshot());
}
