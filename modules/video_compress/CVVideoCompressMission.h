#pragma once
// Compresses one listed video: picks the output folder and a free name, turns the row's mode,
// percentage and rates into the engine's options, runs the media converter and keeps its
// result, or an exact copy of the source when the result is not smaller. The engine writes a
// hidden file that takes the free name only then, so no unfinished file ever carries it.
// Owned by the video mission manager. Run (and the progress calls) on its worker; Cancel on the
// UI thread under the manager's mutex. Row texts are written under m_missionMutex, then the
// row's mutex. The row's settings are copied when the mission is made, on the UI thread, so
// the worker never reads what the page writes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CPIMission.h"
#include "CPInfoItem.h"
#include "CVVideoOutParam.h"
#include "EngineOptions.h"
#include "MediaConverter.h"

class PendingOutput;

class CVVideoCompressMission : public CPIMission, public IProgressHandler {
public:
    // What the engine options are made of: the row's settings and media facts at queue time.
    struct RowSettings {
        int32_t mode = 1;
        int32_t percent = 70;
        int64_t targetVideoBitRate = 0;  // bit/s
        double audioKbps = 0;
        int32_t frameRateNum = 0;
        int32_t frameRateDen = 0;
        bool hasSubtitles = false;
    };

    // Marks the row queued and copies the settings and the row's settings; "videoHw" is read now.
    CVVideoCompressMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings);
    ~CVVideoCompressMission() override;

    // 0 when the row ended with an output (compressed, or the source's copy); -1 after a user's
    // stop; kNoOutputFolder when no folder or name could be had; else the engine's code (or the
    // copy's). The outcome is in the row.
    int Run() override;
    // Stops the engine; a row not yet decided goes back to idle with "用户停止" (Run removes the
    // engine's unfinished file). Always true.
    bool Cancel() override;

    bool OnReadProgress(const std::wstring& name, int64_t position, int64_t total) override;
    // The row's progress: done / total in percent, at most 100; nothing for a total of 0.
    bool OnProgress(const std::wstring& name, int64_t done, int64_t total) override;
    void OnComplete() override;

    // The engine's options for a row (the defaults but for the fields the feature sets).
    static EngineOptions MakeEngineOptions(const RowSettings& row, bool useHardware);
    // Keeps 15 frames per second plus `percent` of the rate above 15; 1.0 at 15 fps or less.
    static double FrameRateScale(int32_t num, int32_t den, int32_t percent);
    // The source's extension when the container may be kept (OutputFormat 2), else "mp4".
    static std::wstring OutputExtension(int32_t outputFormat, bool canKeepFormat, const std::wstring& sourcePath);
    // The row's error text from the engine's record: "错误模块:" function " 错误信息:" message;
    // empty when the record holds none.
    static std::wstring FormatErrorText(const EngineError& error);

    static constexpr int kNoOutputFolder = -22;
    static constexpr int kOutputPathCode = -3;
    static constexpr int kUserStopCode = -1;
    // The source could not be copied over a result that was not smaller.
    static constexpr int kCopyFailedCode = -1005;

protected:
    // The engine's run; tests stand in for it.
    virtual int RunConverter(const std::string& source, const std::string& output, const EngineOptions& options);

private:
    int FailOutputPath();
    // The engine's failure (or an empty output) as the row's error; m_missionMutex held.
    void RecordEngineFailure(int code);
    // The output's failure on the row, which fails: "输出路径错误", or what `err` says instead
    // (OutputFailureText); m_missionMutex held.
    void RecordOutputPathFailure(int err);
    // The row back to idle with "用户停止". m_missionMutex held.
    void EndCancelled();
    // The engine's result committed under its final name, or discarded; a result that is not
    // smaller gives way to the source's bytes, written into `folder` under the source's extension.
    int Conclude(int code, PendingOutput& output, const std::wstring& folder);

    const std::shared_ptr<CPInfoItem> m_item;
    RowSettings m_row;  // the page's settings when made; the media facts at the start of Run
    const std::wstring m_sourcePath;
    const std::wstring m_title;
    const int64_t m_sourceSize;
    const bool m_canKeepFormat;
    const int32_t m_outputFormat;
    const std::wstring m_outdir;
    const int32_t m_outputType;
    const bool m_useHardware;
    bool m_cancelled = false;  // under m_missionMutex
    std::unique_ptr<MediaConverter> m_converter;  // freed under m_missionMutex
    std::mutex m_missionMutex;
};
