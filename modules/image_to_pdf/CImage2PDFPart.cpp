#include "CImage2PDFPart.h"

#include "CModuleRegistry.h"
#include "PathParts.h"
#include "VideoFormats.h"

using namespace SOUI;

namespace {

constexpr const wchar_t* kCheckCompress = L"checkCompressImage";
constexpr const wchar_t* kCheckUniformWidth = L"checkUniformWidth";
constexpr const wchar_t* kCheckSinglePdf = L"checkOutputSinglePDF";

ConvertListPageNames PageNames() {
    ConvertListPageNames names;
    names.moduleId = CImage2PDFPart::kModuleId;
    names.layout = L"LAYOUT:part_image2pdf";
    names.header = L"listViewHeader";
    names.list = L"divListView";
    names.dropArea = L"winDropall";
    names.paramPanel = L"winParamRight";
    names.convertButton = L"btnConvert";
    names.startCaption = L"批量转换";
    names.cancelCaption = L"取消转换";
    names.usage = {L"image_PDF", L"pdf", L"pdf"};
    return names;
}

}  // namespace

CImage2PDFPart::CImage2PDFPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : ConvertListPage(mainWindow, partWindow, PageNames()) {
    CImage2PDFAdapter::Widgets widgets;
    widgets.dropFile = FindChildByName(L"btnDropfile");
    widgets.empty = FindChildByName(L"btnEmpty");
    widgets.fileList = FindChildByName(L"divFileList");
    widgets.paramPanel = FindChildByName(m_names.paramPanel);
    widgets.header = FindChildCtrlHeader(m_names.header);
    auto* adapter = new CImage2PDFAdapter(widgets, &m_controller);
    // One-PDF missions read the list as it stands when they start.
    m_controller.settings.itemList = &adapter->rows;
    AttachAdapter(adapter);
}

void CImage2PDFPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CImage2PDFPart(owner, partWindow);
    });
}

bool CImage2PDFPart::IsAcceptedImage(const std::wstring& path) {
    static const wchar_t* const kAccepted[] = {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"tiff", L"gif"};
    std::wstring extension = GetFileExtStd(path);
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    for (const wchar_t* accepted : kAccepted) {
        if (extension == accepted) return true;
    }
    return false;
}

std::wstring CImage2PDFPart::AcceptFile(const std::wstring& path) {
    return IsAcceptedImage(path) ? m_adapter->AddItem(path) : std::wstring(kReasonUnsupported);
}

const std::vector<COMDLG_FILTERSPEC>& CImage2PDFPart::FileFilters() const {
    static std::wstring allPatterns;
    static std::wstring allLabel;
    static const std::vector<COMDLG_FILTERSPEC> filters = [] {
        std::vector<COMDLG_FILTERSPEC> built;
        const auto table = GetImageFormatTable();
        BuildFormatFilter(built, table.data(), static_cast<int>(table.size()), allPatterns, allLabel);
        return built;
    }();
    return filters;
}

void CImage2PDFPart::OnInit() {
    if (!InitListPage()) return;
    const CImage2PDFOutParam& settings = m_controller.settings;
    const struct {
        const wchar_t* name;
        int32_t value;
    } kOptions[] = {{kCheckCompress, settings.iscompressimage},
                    {kCheckUniformWidth, settings.isuniformwidth},
                    {kCheckSinglePdf, settings.isoutputsinglepdf}};
    for (const auto& option : kOptions) {
        if (SWindow* box = FindChildByName(option.name); box != nullptr) box->SetCheck(option.value != 0);
        BindClick(option.name, &CImage2PDFPart::OnOptionClicked);
    }
    FinishFirstInit();
}

bool CImage2PDFPart::OnOptionClicked(EventArgs* /*pEvt*/) {
    auto ticked = [this](const wchar_t* name) {
        SWindow* box = FindChildByName(name);
        return box != nullptr && box->IsChecked() ? 1 : 0;
    };
    CImage2PDFOutParam& settings = m_controller.settings;
    settings.iscompressimage = ticked(kCheckCompress);
    settings.isuniformwidth = ticked(kCheckUniformWidth);
    settings.isoutputsinglepdf = ticked(kCheckSinglePdf);
    // The rows' start buttons follow the one-PDF choice.
    m_adapter->notifyDataSetChanged();
    return true;
}
