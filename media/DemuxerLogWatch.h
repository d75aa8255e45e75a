#pragma once
// Counts the errors FFmpeg's demuxers report through its log for the format contexts being
// watched: a demuxer that skips data it cannot read (a zeroed stretch of a Matroska, FLV or
// MPEG-TS file) says so only there. One per process (FFmpeg has one log callback), behind
// Instance(); any thread. Every other message goes on to FFmpeg's own printer.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class DemuxerLogWatch {
public:
    static DemuxerLogWatch& Instance();

    // Adds every error FFmpeg logs for `context` (an AVFormatContext) to `*reports` until
    // Unwatch; `reports` must outlive that. The first call installs the watch.
    void Watch(const void* context, std::atomic<uint64_t>* reports);
    void Unwatch(const void* context);
    // Makes the watch FFmpeg's log callback (again, after a test swapped in its own).
    static void Install();

private:
    DemuxerLogWatch() = default;
    static void Hook(void* avcl, int level, const char* format, va_list args);

    std::mutex m_mutex;
    std::unordered_map<const void*, std::atomic<uint64_t>*> m_watched;
};
