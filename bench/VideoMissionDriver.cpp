// Runs one video compression mission over a source file, as the video page's worker does, and
// prints its outcome. Not shipped: the video mission benchmark runs it in a child process.
// Usage: video_mission_driver <source> <output folder> <mode 0-2> <percent> <video kbit/s> [timing file]
// It prints the length the row lists for the source ("length <seconds> s") and, on the next line,
// the row's video and audio rates of the source ("rates <video> <audio>", kbit/s) before the outcome,
// and it prints, and writes to the timing file when one is named, the seconds its probe of the source
// and its mission took inside the process (the process's own start-up left out).
// The settings live in a data folder of its own under the output folder; hardware encoding is
// off, so the software encoder the benchmark compares with is the one that runs. It runs under
// the program's allocator setting, as the program sets it.

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "CPInfoItem.h"
#include "CVVideoCompressMission.h"
#include "CVVideoOutParam.h"
#include "GlobalSetting.h"
#include "ProgramAllocator.h"
#include "Utf.h"
#include "MediaInfoProber.h"

int main(int argc, char** argv) {
    UseProgramAllocator();
    std::setlocale(LC_ALL, "C.UTF-8");
    // MediaInfo is asked through the built prober: the benchmark is not in the program's folder.
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics would bury the benchmark's table
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <source> <output folder> <mode> <percent> <video kbit/s>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(out / "data");
    setenv("XDG_DATA_HOME", (out / "data").c_str(), 1);
    GlobalSetting::Instance().videoHw = false;
    GlobalSetting::Instance().doneCreatDir = false;

    const auto start = std::chrono::steady_clock::now();
    auto row = std::make_shared<CPInfoItem>(win32::PathFromNative(std::filesystem::absolute(argv[1]).string()));
    if (row->LoadMediaInfo() != 0) {
        std::fprintf(stderr, "the source cannot be read\n");
        return 1;
    }
    const auto probed = std::chrono::steady_clock::now();
    std::printf("length %.3f s\n", row->duration);
    std::printf("rates %lld %.0f\n", static_cast<long long>(row->videoKbps), row->audioKbps);
    std::fflush(stdout);
    row->mode = std::atoi(argv[3]);
    row->percent = std::atoi(argv[4]);
    row->targetVideoBitRate = std::atoll(argv[5]) * 1000;
    CVVideoOutParam settings;
    settings.outputType = 1;
    settings.outdir = win32::PathFromNative(out.string()) + L"/";
    settings.OutputFormat = CVVideoOutParam::kAlwaysMp4;
    CVVideoCompressMission mission(row, settings);
    const int code = mission.Run();
    const auto done = std::chrono::steady_clock::now();
    std::printf("result %d output \"%s\" error \"%s\"\n", code, win32::PathToNative(row->outputPath).c_str(),
                win32::PathToNative(row->errorText).c_str());
    const double probeSeconds = std::chrono::duration<double>(probed - start).count();
    const double missionSeconds = std::chrono::duration<double>(done - probed).count();
    std::printf("probe %.3f s, mission %.3f s\n", probeSeconds, missionSeconds);
    if (argc > 6) std::ofstream(argv[6]) << probeSeconds << ' ' << missionSeconds << '\n';
    return code == 0 && !row->outputPath.empty() ? 0 : 1;
}
