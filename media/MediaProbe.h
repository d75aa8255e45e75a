#pragma once
// Reads one media file's facts for the video list: opens it with FFmpeg, describes its streams
// and asks libmediainfo where FFmpeg leaves a duration or bit rate unknown or implausible.
// Owned by its caller and used on one thread; the input stays open until the probe goes or
// opens another file.

#include <atomic>
#include <memory>
#include <string>

#include "MediaFileInfo.h"

class MCDeMuxerBase;
struct AVFormatContext;

class MediaProbe {
public:
    MediaProbe();
    ~MediaProbe();
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // The file's record; null for a null path, a file FFmpeg cannot open, or one without a usable
    // stream (the demuxer's error record tells why it could not open).
    std::unique_ptr<MediaFileInfo> Open(const char* utf8Path);
    // Seconds from the open source's first stamp to the end of its last packet, read from its
    // data (only its last MCDeMuxerBase::kTailBytes where its packets carry their own times:
    // MCDeMuxerBase::CarriesOwnTimes, read through a second input of its own whatever the open
    // read): for a source that states no length, such as a recording
    // written to a pipe. 0 when no packet has a time. Leaves the input at another place.
    double LengthFromData();
    const MCDeMuxerBase* Demuxer() const { return m_demuxer.get(); }
    // A video rate the data contradicts by more than a factor of two, higher or lower (an FLV's
    // metadata, statistics tags), becomes the data's: the file's rate less its other streams'
    // (an MP4's indexed bytes over its length are the data's already). For `info` of the last
    // Open, again once its length is known when the source stated none.
    void HoldVideoRateToData(MediaFileInfo& info) const;

private:
    std::unique_ptr<MediaFileInfo> BuildFileInfo();

    std::unique_ptr<MCDeMuxerBase> m_demuxer;
    std::wstring m_path;
    bool m_videoRateFromIndex = false;
    std::atomic<bool> m_keepRunning{true};
};
