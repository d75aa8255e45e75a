#include "CPDF2ImageMission.h"

#include <unistd.h>

#include <algorithm>

#include "FileApi.h"
#include "FileOps.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "Utf.h"

namespace {

void DeleteAll(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) DeleteFileW(path.c_str());
}

}  // namespace

CPDF2ImageMission::CPDF2ImageMission(std::shared_ptr<CPDF2ImageItem> item, const CPDF2ImageOutParam& settings)
    : ConvertMission(item),
      m_item(std::move(item)),
      m_outputDir(settings.outputdir),
      m_outputType(settings.outputType),
      m_picfmt(settings.picfmt),
      m_outputdpi(settings.outputdpi),
      m_islongpic(settings.islongpic),
      m_longpicdirection(settings.longpicdirection) {
    m_renderer.onProgress = [this](double percent) { OnProgress(percent); };
    m_renderer.onError = [this](int code, std::wstring message, std::wstring) { OnError(code, message); };
}

CPDF2ImageMission::~CPDF2ImageMission() = default;

std::wstring CPDF2ImageMission::PictureBaseName(const ConvertItem& item) {
    if (!item.title.empty() && item.title != L"." && item.title != L"..") return item.title;
    std::wstring name = item.fileName.empty() ? std::wstring(L"pdf") : item.fileName;
    std::replace(name.begin(), name.end(), L'.', L'_');
    return name;
}

std::wstring CPDF2ImageMission::ExtensionFor(int picfmt) {
    if (picfmt == 1) return L"png";
    if (picfmt == 2) return L"bmp";
    return L"jpg";
}

int CPDF2ImageMission::Run() {
    ClearOutput();
    const std::wstring folder = PrepareFolder();
    if (folder.empty()) return FailOutputPath();
    const PdfRenderRequest request = MakeRequest(folder);
    // The folder stays when a cancel comes: other files' pictures may be in it.
    if (!SetOutputPath(folder, false) || !MarkWorking()) {
        DropMadeFolderIfEmpty();
        return 0;
    }

    const std::vector<std::wstring> outputs = m_renderer.Render(request);
    m_item->missionState = MissionEnded;
    Conclude(outputs);
    DropMadeFolderIfEmpty();
    return 0;
}

// A sub-folder this run made and left empty (a failure, a cancel) goes again; rmdir keeps a
// folder that holds anything.
void CPDF2ImageMission::DropMadeFolderIfEmpty() const {
    if (!m_madeFolder.empty()) ::rmdir(win32::PathToNative(m_madeFolder).c_str());
}

void CPDF2ImageMission::StopEngine() { m_renderer.cancel = true; }

std::wstring CPDF2ImageMission::PrepareFolder() {
    std::wstring folder = PrepareMissionOutputFolder(m_outputDir, m_outputType, m_item->sourcePath);
    if (folder.empty() || m_islongpic != 0) return folder;
    // Single pages of each PDF go into a sub-folder named after it.
    folder += PictureBaseName(*m_item) + kPathSep;
    // Listed for the start after a kill, which skips DropMadeFolderIfEmpty; one found there must
    // be the user's alone, as the product sub-folder must.
    bool made = false;
    if (!MakeRunFolder(folder, made)) return std::wstring();
    if (made) m_madeFolder = folder;
    return folder;
}

PdfRenderRequest CPDF2ImageMission::MakeRequest(const std::wstring& folder) const {
    PdfRenderRequest request;
    request.sourcePath = m_item->sourcePath;
    request.extension = ExtensionFor(m_picfmt);
    request.outputFolder = folder;
    request.longPictureName = m_islongpic != 0 ? PictureBaseName(*m_item) : std::wstring();
    request.dpi = m_outputdpi;
    request.longPicture = m_islongpic != 0;
    request.joinHorizontally = m_longpicdirection == 1;
    request.pagesPerLongPicture = 0;
    // A copy: the row's own selection stays as the user chose it.
    PdfPageSelection selection = EffectivePageSelection(m_item->GetPageSelection());
    FitSelectionToPageCount(selection, m_item->pageCount);
    request.rangeText = selection.rangeText;
    request.pageCount = m_item->pageCount;
    return request;
}

void CPDF2ImageMission::Conclude(const std::vector<std::wstring>& outputs) {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    // Pictures written before a late cancel go too: an idle row owns no output.
    if (m_cancelled) {
        DeleteAll(outputs);
        EndCancelled(std::wstring());
        return;
    }
    std::unique_lock<std::mutex> item(m_item->itemMutex);
    if (m_item->errorCode != 0) {
        DeleteAll(outputs);
        m_item->outputPath.clear();
        item.unlock();
        m_item->stage = StageFailed;
        return;
    }
    if (m_islongpic != 0 && !outputs.empty()) m_item->outputPath = outputs.front();
    item.unlock();
    m_item->progress = 100.0;
    m_item->stage = StageDone;
}

void CPDF2ImageMission::OnProgress(double percent) {
    if (m_cancelled) return;
    m_item->progress = percent;
}

void CPDF2ImageMission::OnError(int code, const std::wstring& message) { RecordError(code, Tr(message)); }
