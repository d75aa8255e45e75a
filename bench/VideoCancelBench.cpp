// How soon a stop takes effect during a video compression: a generated 720p clip is compressed
// in each mode on a worker thread as the page's worker does, and stopped once the row shows
// progress. Prints how long Cancel() took and how long the worker needed to end its run.
// Run: build/bench/video_cancel_bench [seconds of clip]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "CPInfoItem.h"
#include "CVVideoCompressMission.h"
#include "CVVideoOutParam.h"
#include "ChildRun.h"
#include "GlobalSetting.h"
#include "Utf.h"
#include "MediaInfoProber.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // MediaInfo is asked through the built prober: the benchmark is not in the program's folder.
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    av_log_set_level(AV_LOG_ERROR);
    const std::string seconds = argc > 1 ? argv[1] : "20";
    const fs::path dir = fs::temp_directory_path() / ("pellora-video-cancel-" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const fs::path clip = dir / "clip.mp4";
    const bench::ChildRun made = bench::RunChild(
        {"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-c:v", "libx264", "-preset", "ultrafast",
         "-b:v", "8M", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()},
        true);
    if (!made.Succeeded()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    GlobalSetting::Instance().videoHw = false;
    GlobalSetting::Instance().doneCreatDir = false;
    CVVideoOutParam settings;
    settings.outputType = 1;
    settings.outdir = win32::PathFromNative((dir / "out").string()) + L"/";
    fs::create_directories(dir / "out");
    std::printf("clip: 1280x720, 30 fps, %s s\n%-14s %12s %14s %9s\n", seconds.c_str(), "mode", "Cancel() ms",
                "run ended ms", "left");
    bool ok = true;
    const char* names[] = {"speed first", "balanced", "quality first"};
    for (int mode = 0; mode <= 2; ++mode) {
        auto row = std::make_shared<CPInfoItem>(win32::PathFromNative(clip.string()));
        if (row->LoadMediaInfo() != 0) return 1;
        row->mode = mode;
        row->percent = 60;
        row->targetVideoBitRate = 2000000;
        CVVideoCompressMission mission(row, settings);
        std::atomic<bool> ended{false};
        Clock::time_point endedAt;
        std::thread worker([&] {
            mission.Run();
            endedAt = Clock::now();
            ended = true;
        });
        while (row->progress.load() == 0 && !ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Clock::time_point start = Clock::now();
        mission.Cancel();
        const Clock::time_point returned = Clock::now();
        worker.join();
        size_t left = 0;
        for (const auto& entry : fs::directory_iterator(dir / "out")) left += entry.is_regular_file() ? 1 : 0;
        ok = ok && left == 0;
        std::printf("%-14s %12.2f %14.2f %9zu\n", names[mode], Milliseconds(returned - start),
                    Milliseconds(endedAt - start), left);
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
