#pragma once
// Test helpers around the MediaInfo queries.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "MediaFixtures.h"
#include "MediaInfoProber.h"
#include "MediaInfoQuery.h"
#include "Module.h"
#include "ProcessTable.h"

namespace media_fixtures {

// A small SWF clip's spec (FLV1 pictures, MP3 sound); made compressed and stating 4 GB by
// StatingFourGigabytes, MediaInfo grows by 170 MB/s reading it.
inline ClipSpec SmallSwfSpec() {
    ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.extraArgs = {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"};
    return spec;
}
inline std::string StatingFourGigabytes(const std::string& swf) {
    return CompressedSwf(Restated(swf, "FWS", 4, std::string(4, '\xFF')));
}

// The value after `name` ("VmSize:") in /proc/<pid>/status; empty once the process has gone or
// where it has no such line.
inline std::string StatusField(int pid, const std::string& name) {
    const std::optional<std::string> status = testing_support::ReadProcessFile(pid, "status");
    if (!status) return {};
    for (size_t at = 0; at < status->size();) {
        const size_t end = std::min(status->find('\n', at), status->size());
        if (status->compare(at, name.size(), name) == 0) return status->substr(at + name.size(), end - at - name.size());
        at = end + 1;
    }
    return {};
}

// A process's address space in bytes, from /proc; 0 once it has gone.
inline uint64_t AddressSpaceOf(int pid) {
    const std::string field = StatusField(pid, "VmSize:");
    return field.empty() ? 0 : std::stoull(field) << 10;
}

// Runs `work` while this process, which nothing caps, watches the running prober's address
// space: false when a prober held more than `bound` bytes, in which case it was killed there (a
// prober without its cap would otherwise grow by gigabytes, for minutes).
inline bool ProberStaysWithin(uint64_t bound, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::atomic<bool> exceeded{false};
    std::thread watch([&] {
        while (!done) {
            const int prober = MediaInfoProber::Shared().ProberId();
            if (prober != 0 && AddressSpaceOf(prober) > bound) {
                exceeded = true;
                ::kill(prober, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done = true;
    watch.join();
    return !exceeded;
}

// Points "MediaInfo.dll" at a library that is not installed for the object's lifetime.
class ScopedMissingMediaInfo {
public:
    ScopedMissingMediaInfo() {
        SetSystemLibraryForTesting(L"MediaInfo.dll", "libpellora-no-mediainfo.so.0");
        ResetMediaInfoLibraryForTesting();
    }
    ~ScopedMissingMediaInfo() {
        SetSystemLibraryForTesting(L"MediaInfo.dll", "");
        ResetMediaInfoLibraryForTesting();
    }
    ScopedMissingMediaInfo(const ScopedMissingMediaInfo&) = delete;
    ScopedMissingMediaInfo& operator=(const ScopedMissingMediaInfo&) = delete;
};

}  // namespace media_fixtures
