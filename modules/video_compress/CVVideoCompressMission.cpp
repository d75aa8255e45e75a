/*
 * Carries one row from its settings to a finished file. The constructor copies the settings and
 * marks the row as working, Run prepares a pending output and calls the converter, and Conclude
 * chooses between the result, a copy of the source, a failure and a cancel. The worker and the
 * cancelling thread meet at m_cancelled and m_converter, which is why slow work runs with
 * m_missionMutex released and m_cancelled is tested again after it. In every outcome Run records,
 * the row's state is written last, after the fields that explain it.
 */
#include "CVVideoCompressMission.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "EngineError.h"
#include "FileApi.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "IFoundationUi.h"
#include "ListText.h"
#include "MediaText.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PendingOutput.h"
#include "SourceCopy.h"
#include "TextConvert.h"
#include "Utf.h"

namespace {

// A ceiling, not a target: a 96 kbit/s track stays at 96, a 320 kbit/s one is asked for at 128.
constexpr double kMaxAudioKbps = 128.0;
constexpr int kSampleRate = 44100;
constexpr int kProgressInterval = 10;  // packets between progress reports
constexpr double kKeptFrameRate = 15.0;

uint64_t FileSize(const std::wstring& path) { return GetFileSizeByPath(SStringW(path)); }

// A copy that could not have a descriptor says so: the source itself is fine.
const wchar_t* CopyFailureText(int err) {
    const wchar_t* shortage = DescriptorShortageText(err);
    return shortage != nullptr ? shortage : L"复制源文件失败";
}

}  // namespace

// m_item is declared first and so initialised first; the other initialisers must read through it
// because the parameter has been moved from. Setting the state to working here, before Run starts,
// is what makes the page and the settings dialog leave the row alone from now on.
CVVideoCompressMission::CVVideoCompressMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings)
    : m_item(std::move(item)),
      m_sourcePath(m_item->path),
      m_title(m_item->title),
      m_sourceSize(m_item->sizeBytes),
      m_canKeepFormat(m_item->outputFormatOk),
      m_outputFormat(settings.OutputFormat),
      m_outdir(settings.outdir),
      m_outputType(settings.outputType),
      m_useHardware(GlobalSetting::Instance().videoHw.load()),
      m_converter(std::make_unique<MediaConverter>()) {
    m_row.mode = m_item->mode;
    m_row.percent = m_item->percent;
    m_row.targetVideoBitRate = m_item->targetVideoBitRate;
    m_item->progress = 0;
    m_item->result = VideoResultNone;
    m_item->state = VideoRowWorking;
    {
        std::lock_guard<std::mutex> lock(m_item->mutex);
        m_item->resultText = L"--";
    }
    // The converter calls back into this object, so the mission has to outlive a running
    // converter.
    m_converter->progressHandler = this;
}

CVVideoCompressMission::~CVVideoCompressMission() = default;

// Gives a factor for the source's rate, not a rate. At 30 fps and 70 percent the kept rate is 70 *
// 15 / 100 + 15 = 25.5, so the factor is 0.85. A missing or negative rate gives 1.0, which also
// avoids a division by zero.
double CVVideoCompressMission::FrameRateScale(int32_t num, int32_t den, int32_t percent) {
    if (num <= 0 || den <= 0) return 1.0;
    const double fps = static_cast<double>(num) / static_cast<double>(den);
    if (fps <= kKeptFrameRate) return 1.0;
    return (percent * (fps - kKeptFrameRate) / 100 + kKeptFrameRate) / fps;
}

std::wstring CVVideoCompressMission::OutputExtension(int32_t outputFormat, bool canKeepFormat,
                                                     const std::wstring& sourcePath) {
    if (outputFormat == CVVideoOutParam::kKeepFormat && canKeepFormat) return GetFileExtStd(sourcePath);
    return L"mp4";
}

EngineOptions CVVideoCompressMission::MakeEngineOptions(const RowSettings& row, bool useHardware) {
    EngineOptions options;
    options.formatName.clear();
    options.useHardware = useHardware;
    options.enableSubtitles = row.hasSubtitles;
    options.allowStreamCopy = false;
    options.qualityLevel = 0;
    options.videoBitRate = row.targetVideoBitRate;
    options.width = -1;
    options.height = -1;
    options.audioKbps = std::min(row.audioKbps, kMaxAudioKbps);
    options.sampleRate = kSampleRate;
    options.frameRateScale = FrameRateScale(row.frameRateNum, row.frameRateDen, row.percent);
    options.progressInterval = kProgressInterval;
    // The lookup gives null when the linked FFmpeg was built without libx264, and the id then
    // becomes 0, FFmpeg's "no codec" value. The id names the codec, H.264, not this particular
    // encoder.
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    options.codecIds[AVMEDIA_TYPE_VIDEO] = x264 ? static_cast<int>(x264->id) : 0;
    // Slower x264 presets spend more time to get better quality at the same bit rate. The bit rate
    // itself does not depend on the mode. A mode outside 0 to 2 sets neither option and leaves the
    // encoder's own defaults.
    switch (row.mode) {
        case 0:
            options.videoCodecOptions["preset"] = "veryfast";
            options.videoCodecOptions["tune"] = "zerolatency";
            break;
        case 1:
            options.videoCodecOptions["preset"] = "medium";
            break;
        case 2:
            options.videoCodecOptions["preset"] = "veryslow";
            options.videoCodecOptions["tune"] = "film";
            break;
        default:
            break;
    }
    return options;
}

std::wstring CVVideoCompressMission::FormatErrorText(const EngineError& error) {
    // Half a record counts as none, so no label is ever shown without its text.
    if (error.function.empty() || error.message.empty()) return std::wstring();
    return TrText(L"错误模块:") + Utf8ToWide(error.function) + TrText(L" 错误信息:") + Utf8ToWide(error.message);
}

// The lock is held only for the short blocks, not while the folder is made or the engine runs, so
// Cancel can get in at those times.
int CVVideoCompressMission::Run() {
    {
        std::lock_guard<std::mutex> mission(m_missionMutex);
        std::lock_guard<std::mutex> lock(m_item->mutex);
        // A path left by an earlier run must not survive into one that may fail.
        m_item->outputPath.clear();
        // The media facts: written only by the loader, under the row's mutex, before the row
        // could be taken.
        m_row.audioKbps = m_item->audioKbps;
        m_row.frameRateNum = m_item->frameRateNum;
        m_row.frameRateDen = m_item->frameRateDen;
        m_row.hasSubtitles = m_item->hasSubtitles;
    }
    const std::wstring folder = PrepareMissionOutputFolder(m_outdir, m_outputType, m_sourcePath);
    if (folder.empty()) return FailOutputPath();
    // The engine writes a hidden file; the result takes its name only once it is complete.
    PendingOutput output;
    if (!output.Begin(folder, m_title, OutputExtension(m_outputFormat, m_canKeepFormat, m_sourcePath)))
        return FailOutputPath();
    {
        // A cancel that came while the folder and hidden file were being made ends the run before
        // the engine starts. A later one is seen in Conclude.
        std::lock_guard<std::mutex> mission(m_missionMutex);
        if (m_cancelled) {
            EndCancelled();
            return kUserStopCode;
        }
    }
    EngineOptions options = MakeEngineOptions(m_row, m_useHardware);
    // The engine writes through the hidden file's descriptor, a name without an extension: the
    // container comes from the name the file was made under.
    if (const AVOutputFormat* format = av_guess_format(nullptr, ToUtf8(output.TempPath()).c_str(), nullptr))
        options.formatName = format->name;
    const int code = RunConverter(win32::PathToNative(m_sourcePath), ToUtf8(output.WritePath()), options);
    return Conclude(code, output, folder);
}

int CVVideoCompressMission::RunConverter(const std::string& source, const std::string& output,
                                         const EngineOptions& options) {
    return m_converter->Run(source, output, options);
}

// Works in three stages: under the lock it takes the engine's error and frees the converter,
// without the lock it measures and perhaps copies, and under the lock again it records exactly one
// outcome. The second look at m_cancelled decides, as a cancel may arrive during the copy.
int CVVideoCompressMission::Conclude(int code, PendingOutput& output, const std::wstring& folder) {
    EngineError error;
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> mission(m_missionMutex);
        // The error is copied out before the reset, because the machine belongs to the converter.
        // Cancel tests m_converter for null under the same lock, so the reset must stay inside it.
        if (const MediaStateMachine* machine = m_converter->Machine()) error = machine->error;
        m_converter.reset();
        cancelled = m_cancelled;
    }
    const uint64_t size = FileSize(output.WritePath());
    // A result that is not smaller gives way to a copy of the source, outside the mission's
    // lock: the copy may take a while and a cancel must not wait for it.
    const bool copy = !cancelled && code == 0 && size > 0 && size >= static_cast<uint64_t>(m_sourceSize);
    // The copy is the source's container, so it goes under the source's extension.
    PendingOutput kept;
    // Points at whichever pending output will be committed or discarded in the end.
    PendingOutput* result = &output;
    bool keptUnplaced = false;
    int keptErrno = 0;
    if (copy) {
        const std::wstring sourceExtension = GetFileExtStd(m_sourcePath);
        // An AVI compressed to MP4 needs a second pending output ending in the source's extension,
        // and the engine's file is dropped. When both extensions are the same, the copy simply
        // goes over the engine's file.
        if (sourceExtension != OutputExtension(m_outputFormat, m_canKeepFormat, m_sourcePath)) {
            output.Discard();
            result = &kept;
            keptUnplaced = !kept.Begin(folder, m_title, sourceExtension);
            // Saved at once, since later calls may change errno before the failure is recorded. It
            // is read only when Begin failed.
            keptErrno = errno;
        }
    }
    bool copyFailed = false;
    int copyErrno = 0;
    if (copy && !keptUnplaced) {
        copyFailed = !CopySourceOver(m_sourcePath, result->WritePath());
        copyErrno = errno;
    }

    std::lock_guard<std::mutex> mission(m_missionMutex);
    // A cancel wins over every other outcome, even an engine error or a finished copy.
    if (m_cancelled) {
        result->Discard();
        EndCancelled();
        return kUserStopCode;
    }
    if (keptUnplaced) {
        RecordOutputPathFailure(keptErrno);
        return kNoOutputFolder;
    }
    if (code != 0 || size == 0) {
        // An engine failure, or a success that wrote nothing: neither leaves a file behind.
        const int failure = code != 0 ? code : AVERROR(EIO);
        // Without a usable record from the engine, the function and message are filled in here,
        // because FormatErrorText needs both.
        if (!error.HasError() || error.function.empty()) {
            error.function = "MediaConverter::Run";
            error.message = EngineErrorMessage(failure);
        }
        output.Discard();
        std::lock_guard<std::mutex> lock(m_item->mutex);
        m_item->errorCode = failure;
        m_item->errorText = FormatErrorText(error);
        m_item->outputPath.clear();
        m_item->result = VideoResultFailed;
        m_item->state = VideoRowFinished;
        return failure;
    }
    if (copyFailed) {
        result->Discard();
        std::lock_guard<std::mutex> lock(m_item->mutex);
        m_item->errorCode = kCopyFailedCode;
        m_item->errorText = TrText(CopyFailureText(copyErrno));
        m_item->outputPath.clear();
        m_item->result = VideoResultFailed;
        m_item->state = VideoRowFinished;
        return kCopyFailedCode;
    }
    // The last step that can fail, so the row says nothing of success before it.
    if (!result->Commit()) {
        RecordOutputPathFailure(errno);
        return kNoOutputFolder;
    }
    std::lock_guard<std::mutex> lock(m_item->mutex);
    m_item->outputPath = result->FinalPath();
    // Measured again because the committed file may be the source's copy, whose size is not the
    // one taken above.
    m_item->resultText = FormatFileSize(FileSize(result->FinalPath())).str();
    m_item->progress = 100;
    m_item->result = VideoResultSucceeded;
    m_item->state = VideoRowFinished;
    return 0;
}

int CVVideoCompressMission::FailOutputPath() {
    // Read first, before locking or anything else can change errno.
    const int err = errno;
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) {
        EndCancelled();
        return kUserStopCode;
    }
    RecordOutputPathFailure(err);
    return kNoOutputFolder;
}

// The row gets kOutputPathCode while the callers return kNoOutputFolder from Run; the two numbers
// are meant for different readers.
void CVVideoCompressMission::RecordOutputPathFailure(int err) {
    std::lock_guard<std::mutex> lock(m_item->mutex);
    m_item->errorCode = kOutputPathCode;
    m_item->errorText = TrText(OutputFailureText(err));
    m_item->outputPath.clear();
    m_item->result = VideoResultFailed;
    m_item->state = VideoRowFinished;
}

// Repeats what Cancel wrote and also clears the progress, which the converter could still move
// after Cancel. At each call the converter has not started or has already returned.
void CVVideoCompressMission::EndCancelled() {
    {
        std::lock_guard<std::mutex> lock(m_item->mutex);
        m_item->errorCode = kUserStopCode;
        m_item->errorText = TrText(L"用户停止");
        m_item->outputPath.clear();
    }
    m_item->progress = 0;
    m_item->result = VideoResultNone;
    m_item->state = VideoRowIdle;
}

bool CVVideoCompressMission::Cancel() {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_converter) m_converter->running = false;
    // The outcome is already decided, so a late cancel leaves a finished row and its file as they
    // are.
    if (m_item->state == VideoRowFinished) return true;
    m_cancelled = true;
    m_item->state = VideoRowIdle;
    m_item->result = VideoResultNone;
    {
        std::lock_guard<std::mutex> lock(m_item->mutex);
        m_item->errorCode = kUserStopCode;
        m_item->errorText = TrText(L"用户停止");
        m_item->outputPath.clear();
    }
    // The engine's hidden file goes when Run sees the cancel.
    return true;
}

bool CVVideoCompressMission::OnReadProgress(const std::wstring&, int64_t, int64_t) { return true; }

bool CVVideoCompressMission::OnProgress(const std::wstring&, int64_t done, int64_t total) {
    if (total <= 0) return true;
    // Whole percents, rounded down: 199 of 200 shows 99, and 100 appears only once done reaches
    // total. No mutex is taken, so a report never waits for a cancel.
    const int64_t percent = std::clamp<int64_t>(done * 100 / total, 0, 100);
    m_item->progress = static_cast<int32_t>(percent);
    return true;
}

// Nothing is decided here: the row finishes only after Conclude has checked and committed the
// file.
void CVVideoCompressMission::OnComplete() {}
