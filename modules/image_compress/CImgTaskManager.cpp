/*
 * Connects the image list to the task pool: files are analysed on the calling thread, while
 * conversions are queued as pool tasks named after their source path. That name is what later
 * finds, cancels or counts them, so it has to be built the same way everywhere. The readable
 * formats loaded by the constructor decide which extensions are accepted and what the file dialog
 * offers.
 */
#include "CImgTaskManager.h"

#include <algorithm>

#include "AsciiCase.h"
#include "CConvertTask.h"
#include "CImgAnalyzeTask.h"
#include "CImgPresets.h"
#include "ImgConvert.h"
#include "ModuleSettingsFile.h"
#include "OutputNaming.h"
#include "PageHelpers.h"
#include "PathParts.h"
#include "PathSep.h"

// The prefix sets conversions apart from other tasks in the pool, which the calls that act on all
// conversions rely on.
std::wstring MakeImgTaskName(const SStringW& path) { return CImgTaskManager::kTaskPrefix + path.str(); }

// Empty when there is no settings folder, so callers must check before using the path.
SStringW GetImgCompressIniPath() {
    const std::wstring dir = ModuleSettingsDir(CImgTaskManager::kModuleFolder);
    return dir.empty() ? SStringW() : SStringW(dir + CImgTaskManager::kSettingsFileName);
}

SStringW GetImgCompressCacheDir() {
    const std::wstring dir = ModuleSettingsDir(CImgTaskManager::kModuleFolder);
    return dir.empty() ? SStringW() : SStringW(dir + L"cache");
}

// Half the hardware threads, but at least one: 8 gives 4, while 1 or an unknown count of 0 gives
// 1.
int CImgTaskManager::WorkerCountFor(unsigned hardwareThreads) { return std::max(1, static_cast<int>(hardwareThreads >> 1)); }

CImgTaskManager::CImgTaskManager(unsigned hardwareThreads) {
    SetMaxWorkers(WorkerCountFor(hardwareThreads));
    // ImageMagick's budgets are process-wide: each worker gets a lone conversion's share.
    SetMagickWorkers(static_cast<unsigned>(WorkerCountFor(hardwareThreads)));
    EnsureModuleSettingsDir(kModuleFolder);
    CImgPresets::Instance().GetReadableFormatMap(readableFormats);
    activeItems = &items;
}

// Tasks hold the items' cells, not the items: the pool may end after the list.
CImgTaskManager::~CImgTaskManager() { CancelAll(true); }

// Fills `item` only on success; after a failure it is left as it was. An image that is too large
// gets its own return code, other failures return the result's state.
int CImgTaskManager::AnalyzeFile(const SStringW& path, HWND notify, CiImageItem& item, ImgFailure* failure) {
    SetOwnerWindow(notify);
    CImgTaskResult result;
    result.inputPath = path;
    CImgAnalyzeTask().Run(&result);
    if (result.state != CImgTaskResult::kAnalyzed) {
        if (failure != nullptr) *failure = result.failure;
        return result.failure.kind == ImgFailureKind::kTooLarge ? kAnalyzeTooLarge : result.state;
    }
    const std::wstring& text = path.str();
    const size_t sep = text.rfind(kPathSep);
    item.path = path;
    item.fileName = SStringW(sep == std::wstring::npos ? text : text.substr(sep + 1));
    const size_t dot = text.rfind(L'.');
    // Stored without the dot and in the file's own case, which matters for the exact comparison in
    // CreateConvertTask.
    item.extension = SStringW(dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1));
    item.sizeText = result.sizeText;
    item.width = result.width;
    item.height = result.height;
    item.dimensionText = result.dimensionText;
    return result.state;
}

int CImgTaskManager::CreateConvertTask(const CiImageItem& item, const ImgConvertParam& param, HWND notify) {
    SetOwnerWindow(notify);
    auto task = std::make_shared<CConvertTask>(item.path, param.GetOutputDir());
    task->param = param;
    // Resolved on the task's copy, so the caller's `param` still says "keepfmt" for the next item.
    // "a.bmp" gets id 6, "a.png" 62 and anything else 32.
    if (param.formatName == L"keepfmt") {
        // Compared exactly: "BMP" and other extensions convert to JPG.
        const int id = item.extension == L"bmp" ? 6 : item.extension == L"png" ? 62 : 32;
        const ImageFormatEntry entry = CImgPresets::Instance().FindFormat(id);
        task->param.formatId = entry.id;
        task->param.formatName = entry.NAME;
    }
    // The cell is shared, so the worker can go on writing progress after the item has left the
    // list.
    task->progress = item.progress;
    task->notifyWindow = notify;
    // Queued last: a worker may start the task at once, so its fields must be complete by now.
    AddImgTask(item.path, task);
    return 1;
}

void CImgTaskManager::AddImgTask(const SStringW& path, std::shared_ptr<CConvertTask> task) {
    AddTask(MakeImgTaskName(path), std::static_pointer_cast<CImgPoolTaskSide>(std::move(task)));
}

void CImgTaskManager::CancelConversion(const SStringW& path) { CancelTask(MakeImgTaskName(path)); }

bool CImgTaskManager::HasConversion(const SStringW& path) const { return HasTask(MakeImgTaskName(path)); }

void CImgTaskManager::CancelAllConversions() {
    for (const std::wstring& name : GetTaskNames()) {
        if (name.find(kTaskPrefix) != std::wstring::npos) CancelTask(name);
    }
}

bool CImgTaskManager::HasAnyConversion() const {
    const std::vector<std::wstring> names = GetTaskNames();
    return std::any_of(names.begin(), names.end(), [](const std::wstring& n) { return n.find(kTaskPrefix) != std::wstring::npos; });
}

bool CImgTaskManager::IsReadableExtension(const SStringW& path) const {
    // Only the extension is lowered, so the map's keys must be in lower case to match.
    return readableFormats.count(SStringW(AsciiLower(GetFileExt(path).str()))) != 0;
}

// Builds one pattern such as "*.jpg;*.png;" from the map, with a semicolon after the last entry
// too.
std::wstring CImgTaskManager::AllSupportPattern() const {
    std::wstring pattern;
    for (const auto& entry : readableFormats) pattern += L"*." + entry.first.str() + L";";
    return AsciiLower(pattern);
}

bool CImgTaskManager::ShowAddImagesDialog(HWND owner, std::vector<std::wstring>& out) const {
    // Kept in a local because the filter entry below holds only a pointer to its text.
    const std::wstring allSupport = AllSupportPattern();
    const COMDLG_FILTERSPEC filters[] = {
        {L"All Support", allSupport.c_str()},
        {L"JPG", L"*.jpg;*.jpeg"},
        {L"PNG", L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64"},
    };
    (void)PickFiles(out, owner, filters, 3);
    // What counts is whether `out` holds paths afterwards; the picker's own result is ignored.
    return !out.empty();
}

bool CImgTaskManager::ShowAddImageFolderDialog(HWND owner, std::vector<std::wstring>& out) const {
    (void)PickFolders(out, owner);
    return !out.empty();
}
