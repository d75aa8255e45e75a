#include "CConvertTask.h"

#include <utility>

#include "AsciiCase.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"
#include "PendingOutput.h"
#include "WinUser.h"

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

bool CConvertTask::BeginOutput(PendingOutput& output, SStringW& reason) const {
    // A relative source would put the output wherever the program happens to run.
    if (sourcePath.IsEmpty() || sourcePath.str().front() != kPathSep) {
        reason = CImgTaskResult::kOutputPathError;
        return false;
    }
    const SStringW planned = PlannedOutputPath();
    const std::wstring& path = planned.str();
    // The folder first: the hidden file is made in it.
    if (!CreateOutputFolder(path.substr(0, path.rfind(kPathSep))) || !output.BeginAt(path)) {
        reason = CImgTaskResult::kOutputPathError;
        return false;
    }
    return true;
}

bool CConvertTask::RunInPool() {
    SStringW reason;
    PendingOutput output;
    auto* result = new CImgTaskResult();
    result->inputPath = sourcePath;
    result->state = CImgTaskResult::kConvertFailed;
    if (BeginOutput(output, reason)) {
        result->outputPath = SStringW(output.WritePath());
        CImgConvertTask::Run(result);
        const bool converted = result->state == CImgTaskResult::kConverted && result->cancelled == 0;
        if (converted && !output.Commit()) {
            result->state = CImgTaskResult::kConvertFailed;
            result->errorText = CImgTaskResult::kOutputPathError;
        }
        output.Discard();
        outputPath = SStringW(output.FinalPath());
        result->outputPath = outputPath;
    } else {
        outputPath = SStringW();
        result->errorText = reason;
        result->cancelled = IsCancelRequested() ? 1 : 0;
        if (progress) progress->store(100);
    }
    SendResult(result);
    ReleaseConverter();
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
