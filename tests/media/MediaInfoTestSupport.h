#pragma once
// Test helpers around the MediaInfo queries.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "MediaFixtures.h"
#include "MediaInfoProber.h"
#include "MediaInfoQuery.h"
#include "Module.h"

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

// A process's address space in bytes, from /proc; 0 once it has gone.
inline uint64_t AddressSpaceOf(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
    }
    return 0;
}

// Runs `work` while this process, which nothing caps, watches the running prober's address
// space: false when a prober held more than `bound` bytes, in which case it was killed there (a
// prober without its cap would otherwise grow by gigabytes, for minutes).
inline bool ProberStaysWithin(uint64_t bound, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::atomic<bool> passed{false};
    std::thread watch([&] {
        while (!done) {
            const int prober = MediaInfoProber::Shared().ProberId();
            if (prober != 0 && AddressSpaceOf(prober) > bound) {
                passed = true;
                ::kill(prober, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done = true;
    watch.join();
    return !passed;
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
