#pragma once
// Compresses one listed PDF: picks the output folder and a free name, turns the quick level or
// custom ratio into Ghostscript's settings, runs the compressor and keeps its result, or an
// exact copy of the source when the result is not smaller.
// Owned by CPDFMissionManager. Run on its worker; Cancel on the UI thread under the manager's
// mutex. Item fields are written under missionMutex, then the item's itemMutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CPDFCompress.h"
#include "CPDFCompressItem.h"
#include "CPDFOutParam.h"
#include "CPIMission.h"

class CPDFCompressMission : public CPIMission {
public:
    // Copies the settings: later changes do not reach a queued mission.
    CPDFCompressMission(std::shared_ptr<CPDFCompressItem> item, const CPDFOutParam& settings);
    ~CPDFCompressMission() override;

    // 0 when the compressor was called or a cancel made it unnecessary; kNoOutputFolder when no
    // output folder or name was available. The outcome is in the item.
    int Run() override;
    // Stops the running compression and puts the item back to idle with "用户停止"; an item that
    // already shows done is left alone. Always true.
    bool Cancel() override;

    // Ghostscript's settings for a quick level or a custom ratio.
    struct CompressSettings {
        int level;       // the preset: 1 "/screen", 0 "/default"
        int resolution;  // colour- and grey-image dpi
        bool downsample;
    };
    static CompressSettings SettingsFor(int model, int level, int ratio);

    static constexpr int kNoOutputFolder = -22;
    static constexpr int kOutputPathCode = -3;
    // The source could not be copied over a result that was not smaller. Beside the compressor's
    // codes (-1000 to -1004); -1 stays the code of a user's stop.
    static constexpr int kCopyFailedCode = -1005;

private:
    // The item fails with -3 "输出路径错误", unless a cancel came first.
    int FailOutputPath();
    // Marks the item working; false when a cancel came first.
    bool MarkWorking();
    // Records the reserved output in the item; false when a cancel came first.
    bool SetOutputPath(const std::wstring& output);
    // Decides what stays after the compressor returned.
    void Conclude(const std::wstring& output);
    // The item goes back to idle with no error and no output (m_missionMutex held).
    void EndCancelled(const std::wstring& output);

    void OnProgress(double percent);
    void OnError(int code, const std::wstring& message);

    const std::shared_ptr<CPDFCompressItem> m_item;
    CPDFCompress m_compressor;
    std::atomic<bool> m_cancelled{false};  // written under m_missionMutex
    std::mutex m_missionMutex;
    const std::wstring m_outputDir;
    const int32_t m_outputType;
    const int32_t m_model;
    const int32_t m_level;
    const int32_t m_ratio;
};
