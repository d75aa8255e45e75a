/*
 * Fills a list row from a path, then moves its state through a run. MarkQueued wipes the previous
 * error, ReadinessForWorker decides whether a worker may have the row, and SetMissionResult turns
 * the error text left by the run into the outcome.
 */
#include "ConvertItem.h"

#include "IFoundationUi.h"
#include "ListText.h"
#include "PathParts.h"
#include "PathSep.h"
#include "SourceFile.h"
#include "Utf.h"

ConvertItem::ConvertItem(const std::wstring& path) {
    title = GetFileTitleStd(path);
    extension = GetFileExtStd(path);
    const size_t sep = path.rfind(kPathSep);
    if (sep != std::wstring::npos) fileName = path.substr(sep + 1);
    sourceStream.open(path);
    // A FIFO or device has no size worth showing, and the list refuses it anyway.
    if (win32::ClassifySource(win32::PathToNative(path)) == win32::SourceKind::kRegular) {
        sourceSize = static_cast<int64_t>(GetFileSizeByPath(SStringW(path)));
    }
    sizeText = FormatFileSize(static_cast<uint64_t>(sourceSize)).str();
    sourcePath = path;
}

ConvertItem::~ConvertItem() = default;

void ConvertItem::Release() {
    std::lock_guard<std::mutex> lock(itemMutex);
    inList = false;
}

bool ConvertItem::IsInList() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return inList;
}

void ConvertItem::MarkQueued() {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        errorCode = 0;
        errorText.clear();
    }
    // Stored after the lock is released, so another thread can briefly see the error cleared with
    // the old stage.
    stage = StageWorking;
    missionState = MissionActive;
}

MissionReadiness ConvertItem::ReadinessForWorker() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    // Tested first: a removed row that is not ready must give Drop, not Wait.
    if (!inList) return MissionReadiness::Drop;
    return ready && freeAllowed ? MissionReadiness::Take : MissionReadiness::Wait;
}

void ConvertItem::ResetQueued() {
    missionState = MissionNone;
    stage = StageIdle;
    progress = 0.0;
}

void ConvertItem::SetMissionResult(bool cancelled, bool runFailed) {
    // Returns before the error fields are touched, so a cancelled row gets no general failure
    // text.
    if (cancelled) {
        result = ResultCancelled;
        return;
    }
    std::lock_guard<std::mutex> lock(itemMutex);
    if (runFailed && errorText.empty()) {
        // The mission failed without saying why: the row must not read as converted.
        if (errorCode == 0) errorCode = -1;
        errorText = FoundationUi().Translate(L"处理失败", L"text");
        missionState = MissionEnded;
        stage = StageFailed;
    }
    // Text decides, not runFailed: a run that returned normally but left an error text still
    // counts as failed.
    result = errorText.empty() ? ResultSucceeded : ResultFailed;
}
