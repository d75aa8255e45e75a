#include "ConvertMission.h"

#include <cerrno>

#include "FileApi.h"
#include "FileOps.h"
#include "IFoundationUi.h"

ConvertMission::ConvertMission(std::shared_ptr<ConvertItem> item) : m_convertItem(std::move(item)) {}

std::wstring ConvertMission::Tr(const std::wstring& text) { return TrText(text); }

bool ConvertMission::Cancel() {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    ConvertItem& item = *m_convertItem;
    if (item.stage == StageDone || item.stage == StageFailed) return true;
    m_cancelled = true;
    // The row keeps showing its work until the engine has stopped: the worker's end puts it
    // back to idle (EndCancelled), so nothing on screen says it stopped while it still runs.
    {
        std::lock_guard<std::mutex> lock(item.itemMutex);
        item.errorCode = -1;
        item.errorText = Tr(L"用户停止");
        item.outputPath.clear();
    }
    // Last, so that whatever the worker does once the engine stopped comes after these writes.
    StopEngine();
    return true;
}

void ConvertMission::ClearOutput() {
    {
        std::lock_guard<std::mutex> mission(m_missionMutex);
        std::lock_guard<std::mutex> lock(m_convertItem->itemMutex);
        m_convertItem->outputPath.clear();
    }
    m_convertItem->progress = 0.0;
}

int ConvertMission::FailOutputPath() {
    const int err = errno;
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) {
        EndCancelled(std::wstring());
        return kNoOutputFolder;
    }
    ConvertItem& item = *m_convertItem;
    item.missionState = MissionEnded;
    {
        std::lock_guard<std::mutex> lock(item.itemMutex);
        item.errorCode = kOutputPathCode;
        item.errorText = Tr(OutputFailureText(err));
    }
    item.stage = StageFailed;
    return kNoOutputFolder;
}

bool ConvertMission::MarkWorking() {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    // A cancel before the engine starts might not reach it: end here instead of converting the
    // whole file for nothing.
    if (m_cancelled) {
        EndCancelled(std::wstring());
        return false;
    }
    ConvertItem& item = *m_convertItem;
    {
        std::lock_guard<std::mutex> lock(item.itemMutex);
        item.errorCode = 0;
        item.errorText.clear();
    }
    item.stage = StageWorking;
    item.missionState = MissionActive;
    return true;
}

bool ConvertMission::SetOutputPath(const std::wstring& output, bool removeOnCancel) {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) {
        EndCancelled(removeOnCancel ? output : std::wstring());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_convertItem->itemMutex);
    m_convertItem->outputPath = output;
    return true;
}

void ConvertMission::RecordError(int code, const std::wstring& text) {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) return;
    std::lock_guard<std::mutex> lock(m_convertItem->itemMutex);
    m_convertItem->errorCode = code;
    m_convertItem->errorText = text;
}

void ConvertMission::EndCancelled(const std::wstring& output) {
    if (!output.empty()) DeleteFileW(output.c_str());
    ConvertItem& item = *m_convertItem;
    {
        std::lock_guard<std::mutex> lock(item.itemMutex);
        item.outputPath.clear();
        item.errorCode = 0;
        item.errorText.clear();
    }
    item.stage = StageIdle;
    item.missionState = MissionNone;
    item.progress = 0.0;
}
