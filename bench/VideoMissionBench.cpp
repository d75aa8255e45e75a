// The video compression mission in each mode beside the ffmpeg command with the same encoder
// settings, on three generated 720p sources: 8-bit 4:2:0 H.264, 10-bit HEVC and 4:4:4 H.264.
// Each run is a child process; the mission and the command take turns, and each keeps its best
// time of the repeats. Prints per source and mode both times and their ratio, the mission's own
// time inside its process, both output sizes and their ratio, both frame counts and both peak
// memories (wait4, the largest of the repeats).
// Run: build/bench/video_mission_bench [seconds of clip] [repeats]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;

constexpr int kPercent = 60;      // 30 fps keeps 15 + 60 % of 15: 24 fps
constexpr int kVideoKbps = 2000;  // what the page sets for 60 % of a 3333 kbit/s source

ChildRun RunChild(const std::vector<std::string>& args) { return bench::RunChild(args, true); }

uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// The frame count the first video stream's header gives, or -1.
long FrameCount(const fs::path& file, const fs::path& scratch) {
    const ChildRun probe = RunChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=nb_frames", "-of", "csv=p=0", "-o", scratch.string(), file.string()});
    long frames = -1;
    if (probe.Succeeded()) std::ifstream(scratch) >> frames;
    return frames;
}

struct Source {
    const char* name;
    const char* codec;
    const char* pixelFormat;
};

struct Mode {
    int id;
    const char* name;
    const char* preset;
    const char* tune;  // empty: none
};

// The best time and the largest peak of one side's repeats.
struct Best {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = true;

    void Add(const ChildRun& run) {
        ok = ok && run.Succeeded();
        seconds = seconds == 0 ? run.seconds : std::min(seconds, run.seconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
};

bool MakeSource(const Source& source, const std::string& seconds, const fs::path& clip) {
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-c:v", source.codec,
                                     "-preset", "ultrafast", "-b:v", "8M", "-pix_fmt", source.pixelFormat};
    if (std::string(source.codec) == "libx265") args.insert(args.end(), {"-x265-params", "log-level=error"});
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k", clip.string()});
    return RunChild(args).Succeeded();
}

// The command with the encoder settings the mission gives libx264: the mode's preset and tune,
// two B-frames, qcomp 0.5, 4:2:0, the bit rate, 24 fps by dropping frames only, AAC 128 kbit/s at
// 44100 Hz.
std::vector<std::string> FfmpegCommand(const fs::path& clip, const Mode& m, const fs::path& out) {
    std::vector<std::string> command = {"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i",
                                        clip.string(), "-c:v", "libx264", "-preset", m.preset};
    if (m.tune[0] != '\0') command.insert(command.end(), {"-tune", m.tune});
    command.insert(command.end(), {"-bf", "2", "-qcomp", "0.5", "-pix_fmt", "yuv420p", "-b:v",
                                   std::to_string(kVideoKbps) + "k", "-r", "24", "-fps_mode", "vfr", "-c:a", "aac",
                                   "-b:a", "128k", "-ar", "44100", out.string()});
    return command;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "10";
    const int repeats = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    const auto dir = fs::temp_directory_path() / ("pellora-video-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Source sources[] = {{"h264 8-bit", "libx264", "yuv420p"},
                              {"hevc 10-bit", "libx265", "yuv420p10le"},
                              {"h264 4:4:4", "libx264", "yuv444p"}};
    const Mode modes[] = {{0, "speed first", "veryfast", "zerolatency"},
                          {1, "balanced", "medium", ""},
                          {2, "quality first", "veryslow", "film"}};
    std::printf("1280x720, 30 fps, %s s, AAC 256 kbit/s at 48000 Hz; %d %%, %d kbit/s; best of %d\n", seconds.c_str(),
                kPercent, kVideoKbps, repeats);
    std::printf("%-12s %-14s %8s %8s %6s %8s %10s %10s %6s %9s %9s %9s\n", "source", "mode", "mission", "ffmpeg",
                "t-rat", "in-proc", "mission B", "ffmpeg B", "s-rat", "frames", "mis. MiB", "ffm. MiB");
    bool ok = true;
    for (const Source& source : sources) {
        const fs::path clip = dir / "clip.mp4";
        if (!MakeSource(source, seconds, clip)) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", source.name);
            ok = false;
            continue;
        }
        for (const Mode& m : modes) {
            const fs::path missionDir = dir / ("mission" + std::to_string(m.id));
            const fs::path commandOut = dir / ("command" + std::to_string(m.id) + ".mp4");
            const fs::path timing = dir / "timing";
            Best mission, ffmpeg;
            double inProcess = 0;
            for (int r = 0; r < repeats; ++r) {
                fs::remove_all(missionDir);
                mission.Add(RunChild({PELLORA_VIDEO_DRIVER, clip.string(), missionDir.string(), std::to_string(m.id),
                                      std::to_string(kPercent), std::to_string(kVideoKbps), timing.string()}));
                double probe = 0, run = 0;
                if (std::ifstream(timing) >> probe >> run)
                    inProcess = inProcess == 0 ? probe + run : std::min(inProcess, probe + run);
                ffmpeg.Add(RunChild(FfmpegCommand(clip, m, commandOut)));
            }
            const uintmax_t missionBytes = SizeOf(missionDir / "clip.mp4");
            const uintmax_t commandBytes = SizeOf(commandOut);
            const std::string frames = std::to_string(FrameCount(missionDir / "clip.mp4", dir / "frames")) + "/" +
                                       std::to_string(FrameCount(commandOut, dir / "frames"));
            ok = ok && mission.ok && ffmpeg.ok;
            std::printf("%-12s %-14s %7.2fs %7.2fs %6.2f %7.2fs %10ju %10ju %6.3f %9s %9ld %9ld%s\n", source.name,
                        m.name, mission.seconds, ffmpeg.seconds, Ratio(mission.seconds, ffmpeg.seconds), inProcess,
                        missionBytes, commandBytes, Ratio(double(missionBytes), double(commandBytes)), frames.c_str(),
                        mission.peakKiB / 1024, ffmpeg.peakKiB / 1024, mission.ok && ffmpeg.ok ? "" : "  (failed)");
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
