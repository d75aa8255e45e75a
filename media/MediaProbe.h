#pragma once
// Reads one media file's facts for the video list: opens it with FFmpeg, describes its streams
// and asks libmediainfo where FFmpeg leaves a duration or bit rate unknown or implausible.
// Owned by its caller and used on one thread; the input stays open until the probe goes or
// opens another file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // read; already read by Open when it read the packets for their rates): for a source that
    // states no length, such as a recording written to a pipe. 0 when no packet has a time.
    // Leaves the input at another place.
    double LengthFromData();
    const MCDeMuxerBase* Demuxer() const { return m_demuxer.get(); }
    // A video rate the data contradicts by more than a factor of two, higher or lower (an FLV's
    // metadata, statistics tags), becomes the data's: the file's rate less its other streams'
    // (an MP4's indexed bytes, or the packets of a file read whole, over its length are the
    // data's already). For `info` of the last Open, again once its length is known when the
    // source stated none.
    void HoldVideoRateToData(MediaFileInfo& info) const;

    // The size up to which a source whose stream rates FFmpeg leaves unknown has its packets read
    // for them (without decoding), instead of asking MediaInfo.
    static constexpr int64_t kWholeReadBytes = int64_t(4) << 20;

private:
    std::unique_ptr<MediaFileInfo> BuildFileInfo();
    // Reads the open source's packets to its end when it holds no more than kWholeReadBytes:
    // true with each stream's bytes in m_packetBytes when its end was reached.
    bool ReadPacketsWhole();

    std::unique_ptr<MCDeMuxerBase> m_demuxer;
    std::wstring m_path;
    bool m_videoRateFromData = false;
    // The end (µs) of the latest packet the open read for the rates (INT64_MIN when it read none
    // with a time), and each stream's bytes when it read them all.
    int64_t m_dataEnd = INT64_MIN;
    std::vector<int64_t> m_packetBytes;
    std::atomic<bool> m_keepRunning{true};
};
