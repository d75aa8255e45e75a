/*
 * Keeps a map from watched contexts to their error counters and looks each logged error up in it
 * from FFmpeg's callback. One mutex guards the map.
 */
#include "DemuxerLogWatch.h"

extern "C" {
#include <libavutil/log.h>
}

DemuxerLogWatch& DemuxerLogWatch::Instance() {
    static DemuxerLogWatch watch;
    return watch;
}

void DemuxerLogWatch::Install() {
    av_log_set_callback(&DemuxerLogWatch::Hook);
}

void DemuxerLogWatch::Watch(const void* context, std::atomic<uint64_t>* reports) {
    if (!context || !reports) return;
    // Set once: FFmpeg reads its callback pointer without a lock.
    static std::once_flag installed;
    std::call_once(installed, &DemuxerLogWatch::Install);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watched[context] = reports;
}

void DemuxerLogWatch::Unwatch(const void* context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watched.erase(context);
}

void DemuxerLogWatch::Hook(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg's levels fall as severity rises, so fatal and panic messages count too.
    if (avcl && level <= AV_LOG_ERROR) {
        DemuxerLogWatch& self = Instance();
        // Counting under the lock means no increment for a context can follow once Unwatch has
        // returned.
        std::lock_guard<std::mutex> lock(self.m_mutex);
        const auto found = self.m_watched.find(avcl);
        if (found != self.m_watched.end()) found->second->fetch_add(1, std::memory_order_relaxed);
    }
    av_log_default_callback(avcl, level, format, args);
}
