#include "CPDFCompressMission.h"

#include <cerrno>

#include "FileApi.h"
#include "FileOps.h"
#include "GsWorkerProtocol.h"
#include "IFoundationUi.h"
#include "ListText.h"
#include "MissionOutputFolder.h"
#include "PathParts.h"
#include "PendingOutput.h"
#include "SourceCopy.h"
#include "Utf.h"

namespace {

uint64_t FileSize(const std::wstring& path) { return GetFileSizeByPath(SStringW(path)); }

// The video page's text for a full disk; every page names one alike.
constexpr const wchar_t* kDiskFullText = L"硬件(磁盘)存储空间不足";

static_assert(CPDFCompress::kOutputWriteCode == ConvertMission::kOutputPathCode,
              "a failed write shows as the output path's failure");

// The engine reports every failure as one word; the list shows the user why, by code. Other
// words are fixed texts that callers compare against, and stay as they are.
std::wstring FailureReason(int code, const std::wstring& word) {
    if (word != CPDFCompress::kWordFailure) return word;
    switch (code) {
        case CPDFCompress::kNoPagesCode: return TrText(L"无法读取PDF内容，文件可能已加密或已损坏");
        case CPDFCompress::kPageErrorCode: return TrText(L"PDF页面已损坏，无法完整压缩");
        case CPDFCompress::kOutputIsSourceCode: return TrText(L"输出文件与源文件相同");
        case CPDFCompress::kOutputWriteCode: return TrText(L"输出路径错误");
        case CPDFCompress::kDiskFullCode: return TrText(kDiskFullText);
        case gsworker::kWorkerLost: return TrText(L"压缩引擎异常退出");
        case gsworker::kWorkerNotStarted: return TrText(L"无法启动压缩引擎");
        default: return TrText(L"PDF文件无法处理");
    }
}

int RatioResolution(int ratio) {
    switch (ratio) {
        case 10: return 150;
        case 20: return 130;
        case 30: return 110;
        case 40: return 90;
        case 60: return 60;
        case 70: return 50;
        case 80: return 45;
        case 90: return 40;
        case 100: return 30;
        default: return 72;
    }
}

}  // namespace

CPDFCompressMission::CPDFCompressMission(std::shared_ptr<CPDFCompressItem> item, const CPDFOutParam& settings)
    : ConvertMission(item),
      m_item(std::move(item)),
      m_outputDir(settings.outputdir),
      m_outputType(settings.outputType),
      m_model(settings.model),
      m_level(settings.level),
      m_ratio(settings.ratio) {
    // The manager runs a batch's missions one after another on one thread: the next file's
    // worker loads while this one works.
    m_compressor.keepWorkerReady = true;
    m_compressor.onProgress = [this](double percent, int, int) { OnProgress(percent); };
    m_compressor.onError = [this](int code, std::wstring message, std::wstring) { OnError(code, message); };
}

CPDFCompressMission::~CPDFCompressMission() = default;

CPDFCompressMission::CompressSettings CPDFCompressMission::SettingsFor(int model, int level, int ratio) {
    // Downsampling is on for every row: without it Ghostscript ignores the resolution, and a
    // stronger level could give a larger file than a weaker one.
    if (model == 0) {
        const int resolution = level == 0 ? 40 : level == 1 ? 72 : 150;
        return {1, resolution, true};
    }
    if (model == 1) return {1, RatioResolution(ratio), true};
    return {0, 72, true};
}

int CPDFCompressMission::Run() {
    ClearOutput();

    const std::wstring folder = PrepareMissionOutputFolder(m_outputDir, m_outputType, m_item->sourcePath);
    if (folder.empty()) return FailOutputPath();
    if (!MarkWorking()) return 0;

    // Ghostscript writes a hidden file; the final name is only claimed until the result passed.
    PendingOutput output;
    if (!output.Begin(folder, m_item->title, m_item->extension)) return FailOutputPath();
    if (!SetOutputPath(output.FinalPath(), false)) return 0;

    const CompressSettings settings = SettingsFor(m_model, m_level, m_ratio);
    m_compressor.Compress(m_item->sourcePath, output.WritePath(), settings.level, settings.resolution,
                          settings.downsample);
    m_item->missionState = MissionEnded;
    Conclude(output);
    return 0;
}

void CPDFCompressMission::StopEngine() { m_compressor.cancel = true; }

void CPDFCompressMission::Conclude(PendingOutput& output) {
    bool compressed = false;
    {
        std::lock_guard<std::mutex> mission(m_missionMutex);
        std::lock_guard<std::mutex> item(m_item->itemMutex);
        compressed = !m_cancelled && m_item->errorCode == 0;
    }
    // A result that is not smaller gives way to a copy of the source, outside the locks: the
    // copy may take a while and Cancel must not wait for it.
    bool copyFailed = false;
    int copyErrno = 0;
    if (compressed && FileSize(output.WritePath()) >= static_cast<uint64_t>(m_item->sourceSize)) {
        copyFailed = !CopySourceOver(m_item->sourcePath, output.WritePath());
        copyErrno = errno;
    }

    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) {
        output.Discard();
        EndCancelled(std::wstring());
        return;
    }
    std::unique_lock<std::mutex> item(m_item->itemMutex);
    if (m_item->errorCode == 0 && copyFailed) {
        m_item->errorCode = kCopyFailedCode;
        m_item->errorText = TrText(IsDiskFullError(copyErrno) ? kDiskFullText : L"复制源文件失败");
    }
    if (m_item->errorCode == 0 && !output.Commit()) {
        m_item->errorCode = kOutputPathCode;
        m_item->errorText = TrText(OutputFailureText(errno));
    }
    if (m_item->errorCode != 0) {
        output.Discard();
        m_item->outputPath.clear();
        item.unlock();
        m_item->stage = StageFailed;
        return;
    }
    // Another program may have taken the claimed name meanwhile: the result moved on.
    m_item->outputPath = output.FinalPath();
    m_item->resultText = FormatFileSize(FileSize(output.FinalPath())).str();
    item.unlock();
    m_item->progress = 100.0;
    m_item->stage = StageDone;
}

void CPDFCompressMission::OnProgress(double percent) {
    // A cancel that came while the compressor was starting was cleared by it: say it again.
    if (m_cancelled) {
        m_compressor.cancel = true;
        return;
    }
    m_item->progress = percent;
}

void CPDFCompressMission::OnError(int code, const std::wstring& message) {
    // A full disk keeps the code of a failed write; only its reason differs.
    RecordError(code == CPDFCompress::kDiskFullCode ? kOutputPathCode : code, FailureReason(code, message));
}
