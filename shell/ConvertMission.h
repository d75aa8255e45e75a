#pragma once
// What every PDF feature's mission does to its item around the engine call: the item's state
// while the output is prepared, a user's cancel, an unusable output folder, an engine error,
// and the way back to idle after a cancel. The feature's mission adds the engine and its
// outcome.
// Owned by the feature's mission manager. The worker calls the protected steps; Cancel runs on
// the UI thread under the manager's mutex. Item fields are written under m_missionMutex, then
// the item's itemMutex, so a cancel and the worker's writes never overlap.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "CPIMission.h"
#include "ConvertItem.h"

class ConvertMission : public CPIMission {
public:
    // Marks the item stopped ("用户停止") and stops the engine (StopEngine, last); the item
    // keeps its working state until the worker ends the run, which puts it back to idle. An
    // item that already shows its outcome is left alone. Always true.
    bool Cancel() final;

    // The text as the list shows it (the UI translator, context "text").
    static std::wstring Tr(const std::wstring& text);

    static constexpr int kNoOutputFolder = -22;
    static constexpr int kOutputPathCode = -3;

protected:
    explicit ConvertMission(std::shared_ptr<ConvertItem> item);

    // Sets the engine's own cancel flag (m_missionMutex held).
    virtual void StopEngine() = 0;

    // No output and no progress yet.
    void ClearOutput();
    // The item fails with -3 and the reason errno gives (OutputFailureText: "输出路径错误" unless
    // the disk is full or no descriptor was free), unless a cancel came first. kNoOutputFolder.
    int FailOutputPath();
    // Marks the item working with no error; false (the item idle) when a cancel came first.
    bool MarkWorking();
    // Records where the output lies; false (the item idle, the output deleted when
    // `removeOnCancel`) when a cancel came first.
    bool SetOutputPath(const std::wstring& output, bool removeOnCancel = true);
    // The engine's failure, with its text already as the list shows it; ignored after a cancel.
    void RecordError(int code, const std::wstring& text);
    // The output (when given) is deleted and the item goes back to idle with no error
    // (m_missionMutex held).
    void EndCancelled(const std::wstring& output);

    std::atomic<bool> m_cancelled{false};  // written under m_missionMutex
    std::mutex m_missionMutex;

private:
    const std::shared_ptr<ConvertItem> m_convertItem;
};
