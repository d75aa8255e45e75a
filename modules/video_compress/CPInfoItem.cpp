/*
 * Carries a video row from its path to probed facts and on through its runs. The constructor fills
 * in what the path and file size tell and leaves "Loading..." in the other texts; LoadMediaInfo
 * then probes without holding the mutex and publishes all facts in one locked step.
 * ReadinessForWorker reads the flags under that same mutex, so a mission is taken only with
 * complete facts. MarkQueued, ResetQueued and SetMissionResult move the row through its run, and
 * Release only clears a flag that the loader and the worker check.
 */
#include "CPInfoItem.h"

#include "FileOps.h"
#include "IFoundationUi.h"
#include "ListText.h"
#include "MCDeMuxerBase.h"
#include "MediaFileInfo.h"
#include "MediaProbe.h"
#include "PathParts.h"
#include "PathSep.h"
#include "SourceFile.h"
#include "Utf.h"
#include "VideoFormats.h"
#include "WideFormat.h"

namespace {

constexpr double kDefaultAudioKbps = 128.0;
// Subtracted when estimating the video rate, and written into the record, so a row estimated this
// way also ends with 64 as its audio rate. The 128 above applies when no such estimate was made or
// the file has no audio.
constexpr double kAssumedAudioKbps = 64.0;

}  // namespace

CPInfoItem::CPInfoItem(const std::wstring& sourcePath) {
    title = GetFileTitleStd(sourcePath);
    const size_t sep = sourcePath.rfind(kPathSep);
    if (sep != std::wstring::npos) fileName = sourcePath.substr(sep + 1);
    sizeBytes = static_cast<int64_t>(GetFileSizeByPath(SStringW(sourcePath)));
    sizeText = FormatFileSize(static_cast<uint64_t>(sizeBytes)).str();
    path = sourcePath;
    durationText = L"Loading...";
    resolutionText = L"Loading...";
    resultText = L"--";
    // Judged by the name alone; the file's content is not looked at.
    outputFormatOk = IsVideoOutputExtension(sourcePath);
    stream.open(sourcePath);
}

int64_t CPInfoItem::ResolveVideoKbps(MediaFileInfo& info) {
    int64_t vbr = info.firstVideo.bitRate;
    if (vbr != 0 || info.duration == 0) return vbr;
    // Bytes per second times 8 over 1000 gives kbit/s: 10,000,000 bytes over 80 s is 1000 in
    // total, and less 64 for audio leaves 936 for video.
    const int64_t total =
        static_cast<int64_t>(static_cast<double>(static_cast<uint64_t>(info.fileSize)) / info.duration * 8 / 1000);
    if (info.hasAudio && info.firstAudio.bitRate <= 0) info.firstAudio.bitRate = kAssumedAudioKbps;
    const int64_t candidate = static_cast<int64_t>(static_cast<double>(total) - info.firstAudio.bitRate);
    // A small file can have a total below its audio rate, such as 50 - 64 = -14; the video rate
    // then stays 0.
    if (candidate > 0) {
        info.firstVideo.bitRate = candidate;
        vbr = candidate;
    }
    return vbr;
}

int CPInfoItem::LoadMediaInfo() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (path.empty() || !inList) return kLoadFailed;
    }
    // Checked before the probe, because opening a FIFO can block until a writer appears.
    if (win32::ClassifySource(win32::PathToNative(path)) == win32::SourceKind::kSpecial) {
        stream.close();
        return kNotAFile;
    }
    MediaProbe probe;
    std::unique_ptr<MediaFileInfo> info = probe.Open(win32::PathToNative(path).c_str());
    // No descriptor free: the file was not looked at, so nothing is known of its format.
    const int openError = probe.Demuxer() != nullptr ? probe.Demuxer()->error.code : 0;
    if (!info && IsDescriptorShortage(-openError)) {
        stream.close();
        return openError;
    }
    // A recording that states no length (written to a pipe, or never finished) has one in its data.
    if (info && info->duration <= 0) {
        // Must come before ResolveVideoKbps, which divides by the duration and gives no estimate
        // when it is 0.
        info->duration = probe.LengthFromData();
        info->firstVideo.duration = info->firstAudio.duration = info->duration;
        probe.HoldVideoRateToData(*info);
    }
    const int64_t vbr = info ? ResolveVideoKbps(*info) : 0;
    // A GIF carries no bit rate; it is still a picture sequence the engine can compress.
    if (!info || (vbr == 0 && info->formatName != L"gif")) {
        stream.close();
        return kLoadFailed;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The row may have left the list while the probe ran without the lock. That is no failure: the
    // result is 0 and the facts stay unset.
    if (!inList) return 0;
    const VideoStreamInfo& video = info->firstVideo;
    resolutionText = win32::FormatW(L"%d×%d", video.width, video.height);
    durationText = FormatDuration(static_cast<int>(info->duration)).str();
    hasVideo = info->hasVideo;
    hasSubtitles = info->hasSubtitle;
    infoLoaded = true;
    width = video.width;
    height = video.height;
    duration = info->duration;
    frameCount = static_cast<int64_t>(video.frameCount);
    videoKbps = vbr;
    audioKbps = info->firstAudio.bitRate > 0 ? info->firstAudio.bitRate : kDefaultAudioKbps;
    frameRateNum = video.frameRateNum;
    frameRateDen = video.frameRateDen;
    return 0;
}

void CPInfoItem::Release() {
    std::lock_guard<std::mutex> lock(mutex);
    inList = false;
}

bool CPInfoItem::IsInList() const {
    std::lock_guard<std::mutex> lock(mutex);
    return inList;
}

void CPInfoItem::ResetForStart() {
    // Called before locking, because ResetQueued takes the same non-recursive mutex and would
    // deadlock under it.
    ResetQueued();
    std::lock_guard<std::mutex> lock(mutex);
    runResult = VideoRunPending;
    errorCode = 0;
    errorText.clear();
}

void CPInfoItem::MarkQueued() {
    progress = 0;
    result = VideoResultNone;
    // Set last, so a thread that sees the row working and then reads the rest does not get the
    // previous run's result or progress.
    state = VideoRowWorking;
}

MissionReadiness CPInfoItem::ReadinessForWorker() const {
    std::lock_guard<std::mutex> lock(mutex);
    // Tested first: a removed row is dropped even if its facts never loaded, instead of being
    // waited for.
    if (!inList) return MissionReadiness::Drop;
    return infoLoaded && freeAllowed ? MissionReadiness::Take : MissionReadiness::Wait;
}

void CPInfoItem::ResetQueued() {
    state = VideoRowIdle;
    result = VideoResultNone;
    progress = 0;
    std::lock_guard<std::mutex> lock(mutex);
    resultText = L"--";
}

void CPInfoItem::SetMissionResult(bool cancelled, bool runFailed) {
    std::lock_guard<std::mutex> lock(mutex);
    // A cancel that came after the mission had decided the row changed nothing on it: the row
    // is reported as what it shows.
    if (cancelled && state != VideoRowFinished) {
        runResult = VideoRunCancelled;
        return;
    }
    // A code the mission already set is kept; only 0 becomes -1. The general text also makes the
    // last line report a failure, since that line judges by errorText alone.
    if (runFailed && errorText.empty() && result != VideoResultSucceeded) {
        // The mission failed without saying why: the row must not read as converted.
        if (errorCode == 0) errorCode = -1;
        errorText = FoundationUi().Translate(L"处理失败", L"text");
        state = VideoRowFinished;
        result = VideoResultFailed;
    }
    runResult = errorText.empty() ? VideoRunSucceeded : VideoRunFailed;
}
