#include "CConvertTask.h"

#include <utility>

#include "AsciiCase.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"
#include "WinUser.h"

namespace {

// Shown for an output that could not be reserved, as the PDF page says it.
constexpr const wchar_t* kOutputPathError = L"输出路径错误";

}  // namespace

CConvertTask::CConvertTask(SStringW source, SStringW output) : sourcePath(std::move(source)), outputPath(std::move(output)) {}

SStringW CConvertTask::PlannedOutputPath() const {
    const std::wstring& format = param.formatName.str();
    const std::wstring extension = format.find(L"PNG") != std::wstring::npos ? L"png" : AsciiLower(format);
    std::wstring folder;
    if (param.outputDirType == 2) {
        // The chosen folder is kept with its trailing separator; no second one.
        folder = param.GetOutputDir().str();
        if (folder.empty() || folder.back() != kPathSep) folder += kPathSepStr;
    } else {
        const std::wstring& source = sourcePath.str();
        const size_t sep = source.rfind(kPathSep);
        folder = sep == std::wstring::npos ? source : source.substr(0, sep);
        folder += kPathSepStr;
        if (param.createSubFolder) folder += std::wstring(kProductSubFolder) + kPathSepStr;
    }
    return SStringW(folder + GetFileTitle(sourcePath).str() + L"." + extension);
}

SStringW CConvertTask::ReserveOutputPath(SStringW& reason) const {
    // A relative source would put the output wherever the program happens to run.
    if (sourcePath.IsEmpty() || sourcePath.str().front() != kPathSep) {
        reason = kOutputPathError;
        return SStringW();
    }
    const SStringW planned = PlannedOutputPath();
    const std::wstring& path = planned.str();
    // The folder first: a name can only be reserved in a folder that exists.
    if (!CreateDirTreeStd(path.substr(0, path.rfind(kPathSep)))) {
        reason = kOutputPathError;
        return SStringW();
    }
    SStringW reserved = CreateUniqueFile(planned);
    if (reserved.IsEmpty()) reason = kOutputPathError;
    return reserved;
}

bool CConvertTask::RunInPool() {
    SStringW reason;
    outputPath = ReserveOutputPath(reason);
    auto* result = new CImgTaskResult();
    result->inputPath = sourcePath;
    result->outputPath = outputPath;
    result->state = CImgTaskResult::kConvertFailed;
    if (!sourcePath.IsEmpty() && !outputPath.IsEmpty()) {
        CImgConvertTask::Run(result);
    } else {
        result->errorText = reason;
        result->cancelled = IsCancelRequested() ? 1 : 0;
        if (progress) progress->store(100);
    }
    SendResult(result);
    return true;
}

void CConvertTask::CancelFromPool() {
    CImgConvertTask::Cancel();
    // A task that started reports through its own run; one that never started reports here.
    if (GetState() & ITask::kRunning) return;
    auto* result = new CImgTaskResult();
    result->inputPath = sourcePath;
    result->cancelled = 1;
    result->state = CImgTaskResult::kConvertFailed;
    SendResult(result);
}

void CConvertTask::SendResult(CImgTaskResult* result) const {
    // The window that gets the record frees it; without one it is freed here.
    if (notifyWindow == nullptr || !IsWindow(notifyWindow)) {
        delete result;
        return;
    }
    SendMessageW(notifyWindow, kMsgResult, reinterpret_cast<WPARAM>(result), 0);
}
