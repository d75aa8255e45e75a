#pragma once
// The image compression executor: the thread pool that runs one conversion task per image,
// plus the module's image list, the parameters of the current run and the readable formats.
// One instance, inside the back end; its operations run on the UI thread, the pool's workers
// touch only their own task and the item's progress cell.

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CTaskPool.h"
#include "CiImageList.h"
#include "ImgConvert.h"
#include "ImgConvertParam.h"

class CConvertTask;
class IImgCompressPage;

class CImgTaskManager : public CTaskPool {
public:
    static constexpr const wchar_t* kTaskPrefix = L"convert|";
    static constexpr const wchar_t* kModuleFolder = L"module-image";
    static constexpr const wchar_t* kSettingsFileName = L"config_img.ini";

    // Half the hardware threads work at once, at least one.
    explicit CImgTaskManager(unsigned hardwareThreads = std::thread::hardware_concurrency());
    ~CImgTaskManager() override;

    static int WorkerCountFor(unsigned hardwareThreads);

    // Analyses `path` on this thread and fills `item` on success: 0 filled, 1 unreadable,
    // 3 empty path, kAnalyzeTooLarge beyond what the engine takes (the item is untouched then).
    // `failure` (may be null) says what an unreadable one was about.
    int AnalyzeFile(const SStringW& path, HWND notify, CiImageItem& item, ImgFailure* failure = nullptr);
    static constexpr int kAnalyzeTooLarge = 4;
    // Makes one task for the item with `param` ("keepfmt" takes the item's extension) and
    // queues it; 1.
    int CreateConvertTask(const CiImageItem& item, const ImgConvertParam& param, HWND notify);
    // Queues under "convert|" + path; a name already there leaves everything as it is.
    void AddImgTask(const SStringW& path, std::shared_ptr<CConvertTask> task);
    void CancelConversion(const SStringW& path);
    bool HasConversion(const SStringW& path) const;
    // Cancels every task whose name contains "convert|".
    void CancelAllConversions();
    bool HasAnyConversion() const;

    bool IsReadableExtension(const SStringW& path) const;
    // "*.ext;" for every readable extension, in map order, lower case.
    std::wstring AllSupportPattern() const;
    // Open-files dialog with the image filters ("All Support", "JPG", "PNG"); appends the
    // chosen paths; true when `out` holds any path.
    bool ShowAddImagesDialog(HWND owner, std::vector<std::wstring>& out) const;
    // Multi-select folder dialog; appends the chosen folders; true when `out` holds any path.
    bool ShowAddImageFolderDialog(HWND owner, std::vector<std::wstring>& out) const;

    CiImageList* activeItems = nullptr;
    ImgConvertParam convertParam;
    CiImageList items;
    std::map<SStringW, SStringW> readableFormats;
    IImgCompressPage* page = nullptr;
};

std::wstring MakeImgTaskName(const SStringW& path);

// The module's folder and files in the data folder; empty when the data folder is unknown.
SStringW GetImgCompressIniPath();
SStringW GetImgCompressCacheDir();
