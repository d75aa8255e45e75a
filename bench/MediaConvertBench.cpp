// One generated 720p, 20 s clip converted in child processes, by our engine's driver and by the
// ffmpeg command with the same encoder settings: both wall times, their ratio, and both peak
// memories (from wait4). Run: build/bench/media_convert_bench [seconds of clip]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildRun.h"

using bench::ChildRun;
using bench::RunChild;

// The two conversions run one after the other on the same clip, so they don't compete for the
// processor while being timed.
int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "20";
    // The process id in the name keeps simultaneous runs apart, so the removal at the end takes
    // only this run's files.
    const auto dir = std::filesystem::temp_directory_path() / ("pellora-media-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string clip = (dir / "clip.mp4").string();
    // The same duration text goes into both the picture and the sound source, which keeps the
    // streams equally long.
    const ChildRun made = RunChild({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-c:v", "libx264",
                                    "-preset", "ultrafast", "-b:v", "8M", "-c:a", "aac", clip},
                                   false);
    if (made.status != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    // The driver multiplies its last argument by 1000, so "2000" becomes 2,000,000 bit/s, equal to
    // the command's "2000k".
    const ChildRun engine = RunChild({PELLORA_MEDIA_DRIVER, clip, (dir / "engine.mp4").string(), "2000"}, true);
    // Preset, bit rates and sample rate repeat what the driver sets; change them on both sides
    // together, or the ratio compares different work.
    const ChildRun command = RunChild({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", clip, "-c:v",
                                       "libx264", "-preset", "medium", "-b:v", "2000k", "-g", "250", "-bf", "2",
                                       "-qcomp", "0.5", "-c:a", "aac", "-b:a", "128k", "-ar", "44100",
                                       (dir / "command.mp4").string()},
                                      false);
    std::printf("clip: 1280x720, 30 fps, %s s\n", seconds.c_str());
    std::printf("engine driver: %.2f s, peak %ld KiB, exit %d\n", engine.seconds, engine.peakKiB,
                engine.ExitCode());
    std::printf("ffmpeg command: %.2f s, peak %ld KiB, exit %d\n", command.seconds, command.peakKiB,
                command.ExitCode());
    // Below 1 the engine was faster: 6 s against 8 s prints 0.75. A command time of zero prints
    // 0.00 instead of dividing.
    std::printf("time ratio engine/command: %.2f\n", command.seconds > 0 ? engine.seconds / command.seconds : 0.0);
    std::filesystem::remove_all(dir);
    return engine.status == 0 && command.status == 0 ? 0 : 1;
}
