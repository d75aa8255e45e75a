/*
 * Joins the shared list page to this feature's controller and row adapter. A path offered to the
 * page passes AcceptPath, which either returns a refusal text or hands it to the adapter. The
 * check boxes start from the controller's settings and each click writes all three back there.
 * RegisterWithShell has to run before the registry can make the page.
 */
#include "CImage2PDFPart.h"

#include "CModuleRegistry.h"
#include "PathParts.h"
#include "SCtrlHeaderCtrl.h"
#include "SourceFile.h"
#include "TextConvert.h"
#include "VideoFormats.h"

using namespace SOUI;

namespace {

constexpr const wchar_t* kCheckCompress = L"checkCompressImage";
constexpr const wchar_t* kCheckUniformWidth = L"checkUniformWidth";
constexpr const wchar_t* kCheckSinglePdf = L"checkOutputSinglePDF";

}  // namespace

// The strings fill ConvertPageNames by position, so two swapped ones still compile but name the
// wrong widget or caption.
ConvertPageNames CImage2PDFPart::Names() {
    return {kModuleId,   L"LAYOUT:part_image2pdf", L"winDropall", L"divListView", L"winParamRight", L"btnConvert",
            L"批量转换", L"取消转换", {L"image_PDF", L"pdf", L"pdf"}};
}

// Names() is static, so it can supply the base's argument before this object is built.
CImage2PDFPart::CImage2PDFPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CConvertListPage(mainWindow, partWindow, Names()) {
    CImage2PDFAdapter::Widgets widgets;
    widgets.panel.dropFile = FindChildByName(L"btnDropfile");
    widgets.panel.empty = FindChildByName(L"btnEmpty");
    widgets.panel.fileList = FindChildByName(L"divFileList");
    widgets.panel.rightPanel = FindChildByName(m_names.rightPanel);
    widgets.header = FindChildCtrlHeader(L"listViewHeader");
    auto* adapter = new CImage2PDFAdapter(widgets, &m_controller);
    // One-PDF missions read the list as it stands when they start.
    m_controller.settings.itemList = &adapter->rows;
    AttachAdapter(adapter);
    adapter->UpdateHeaderText();
}

void CImage2PDFPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CImage2PDFPart(owner, partWindow);
    });
}

// The whole last extension must match once A to Z are lowered: "photo.JPG" becomes "jpg" and
// passes, "photo.jpg.txt" does not.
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

// The special-file test comes first, since a FIFO named "scan.png" would pass the extension test.
std::wstring CImage2PDFPart::AcceptPath(const std::wstring& path) {
    // A FIFO or device would block the row's first read.
    if (win32::ClassifySource(ToUtf8(path)) == win32::SourceKind::kSpecial) return SDlgMain::kReasonUnreadableName;
    return IsAcceptedImage(path) ? m_adapter->AddItem(path) : std::wstring(kReasonUnsupported);
}

std::vector<COMDLG_FILTERSPEC> CImage2PDFPart::FileFilters() const {
    // Built once: the filters point into these texts.
    static std::wstring allPatterns;
    static std::wstring allLabel;
    // The texts are declared above so that they exist before the lambda fills them and outlive the
    // filters pointing at them.
    static const std::vector<COMDLG_FILTERSPEC> filters = [] {
        std::vector<COMDLG_FILTERSPEC> built;
        const auto table = GetImageFormatTable();
        BuildFormatFilter(built, table.data(), static_cast<int>(table.size()), allPatterns, allLabel);
        return built;
    }();
    return filters;
}

void CImage2PDFPart::InitParameters() {
    const CImage2PDFOutParam& settings = m_controller.settings;
    const struct {
        const wchar_t* name;
        int32_t value;
    } kOptions[] = {{kCheckCompress, settings.iscompressimage},
                    {kCheckUniformWidth, settings.isuniformwidth},
                    {kCheckSinglePdf, settings.isoutputsinglepdf}};
    // Each box gets its state before its handler, so filling the page cannot run OnOptionClicked,
    // which would read boxes not yet filled and overwrite their settings.
    for (const auto& option : kOptions) {
        SWindow* box = FindChildByName(option.name);
        if (box == nullptr) continue;
        box->SetCheck(option.value != 0);
        box->SubscribeEvent(EVT_CMD, Subscriber(&CImage2PDFPart::OnOptionClicked, this));
    }
}

// Rereads every box whichever was clicked; a box the layout lacks counts as 0. Only the settings
// in memory change here, and missions already queued keep their copies.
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
