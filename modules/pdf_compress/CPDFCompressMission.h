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
#include "ConvertMission.h"

class PendingOutput;

class CPDFCompressMission : public ConvertMission {
public:
    // Copies the settings: later changes do not reach a queued mission.
    CPDFCompressMission(std::shared_ptr<CPDFCompressItem> item, const CPDFOutParam& settings);
    ~CPDFCompressMission() override;

    // 0 when the compressor was called or a cancel made it unnecessary; kNoOutputFolder when no
    // output folder or name was available. The outcome is in the item.
    int Run() override;

    // Ghostscript's settings for a quick level or a custom ratio.
    struct CompressSettings {
        int level;       // the preset: 1 "/screen", 0 "/default"
        int resolution;  // colour- and grey-image dpi
        bool downsample;
    };
    static CompressSettings SettingsFor(int model, int level, int ratio);

    // The source could not be copied over a result that was not smaller. Beside the compressor's
    // codes (-1000 to -1004); -1 stays the code of a user's stop.
    static constexpr int kCopyFailedCode = -1005;

private:
    void StopEngine() override;
    // Decides what stays after the compressor returned: the checked result under its final
    // name, or nothing.
    void Conclude(PendingOutput& output);

    void OnProgress(double percent);
    void OnError(int code, const std::wstring& message);

    const std::shared_ptr<CPDFCompressItem> m_item;
    CPDFCompress m_compressor;
    const std::wstring m_outputDir;
    const int32_t m_outputType;
    const int32_t m_model;
    const int32_t m_level;
    const int32_t m_ratio;
};
