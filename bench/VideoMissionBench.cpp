// The video compression mission in each mode on a generated 720p clip, beside the ffmpeg command
// with the same preset, tune, bit rates, kept frame rate and audio; each run in a child process.
// Prints both times, both output sizes, the time and size ratios and both peak memories (wait4).
// Run: build/bench/video_mission_bench [seconds of clip]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;

ChildRun RunChild(const std::vector<std::string>& args) { return bench::RunChild(args, true); }

uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

struct Mode {
    int id;
    const char* name;
    const char* preset;
    const char* tune;  // empty: none
};

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "10";
    constexpr int kPercent = 60;        // 30 fps keeps 15 + 60 % of 15: 24 fps
    constexpr int kVideoKbps = 2000;    // what the page sets for 60 % of a 3333 kbit/s source
    const auto dir = fs::temp_directory_path() / ("pellora-video-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path clip = dir / "clip.mp4";
    const ChildRun made = RunChild({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-c:v", "libx264",
                                    "-preset", "ultrafast", "-b:v", "8M", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-b:a", "256k", clip.string()});
    if (!made.Succeeded()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::printf("clip: 1280x720, 30 fps, %s s, %ju bytes; %d %%, %d kbit/s, AAC 128 kbit/s at 44100 Hz\n",
                seconds.c_str(), SizeOf(clip), kPercent, kVideoKbps);
    std::printf("%-14s %9s %9s %6s %12s %12s %6s %10s %10s\n", "mode", "mission", "ffmpeg", "t-rat", "mission B",
                "ffmpeg B", "s-rat", "mission KiB", "ffmpeg KiB");
    const Mode modes[] = {{0, "speed first", "veryfast", "zerolatency"},
                          {1, "balanced", "medium", ""},
                          {2, "quality first", "veryslow", "film"}};
    bool ok = true;
    for (const Mode& m : modes) {
        const fs::path missionDir = dir / ("mission" + std::to_string(m.id));
        const ChildRun mission = RunChild({PELLORA_VIDEO_DRIVER, clip.string(), missionDir.string(),
                                           std::to_string(m.id), std::to_string(kPercent), std::to_string(kVideoKbps)});
        const fs::path commandOut = dir / ("command" + std::to_string(m.id) + ".mp4");
        std::vector<std::string> command = {"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i",
                                            clip.string(), "-c:v", "libx264", "-preset", m.preset};
        if (m.tune[0] != '\0') command.insert(command.end(), {"-tune", m.tune});
        command.insert(command.end(), {"-b:v", std::to_string(kVideoKbps) + "k", "-r", "24", "-c:a", "aac", "-b:a",
                                       "128k", "-ar", "44100", commandOut.string()});
        const ChildRun ffmpeg = RunChild(command);
        const uintmax_t missionBytes = SizeOf(missionDir / "clip.mp4");
        const uintmax_t commandBytes = SizeOf(commandOut);
        ok = ok && mission.Succeeded() && ffmpeg.Succeeded();
        std::printf("%-14s %8.2fs %8.2fs %6.2f %12ju %12ju %6.2f %10ld %10ld%s\n", m.name, mission.seconds,
                    ffmpeg.seconds, ffmpeg.seconds > 0 ? mission.seconds / ffmpeg.seconds : 0.0, missionBytes,
                    commandBytes, commandBytes > 0 ? double(missionBytes) / double(commandBytes) : 0.0,
                    mission.peakKiB, ffmpeg.peakKiB, mission.Succeeded() && ffmpeg.Succeeded() ? "" : "  (failed)");
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
