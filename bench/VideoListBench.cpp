// Lists N small Matroska clips through the video page's loader (each row's LoadMediaInfo, as the
// page runs it when files are added) beside the same MediaInfo questions about the same files in
// one `mediainfo` run: CPU seconds of this process and its children (the prober) for each, and
// wall time. Matroska states no bit rates: a clip this small has its packets read for them
// (MediaInfo would be asked the two questions for a larger one).
// Run: build/bench/video_list_bench [files]

#include <spawn.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CPInfoItem.h"
#include "MediaFixtures.h"
#include "MediaInfoProber.h"
#include "TempDir.h"
#include "Utf.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Cost {
    double cpu = 0;       // seconds, this process and its reaped children
    double children = 0;  // seconds of it in the children
    double wall = 0;      // seconds
};

double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

template <typename Work>
Cost Measure(Work work) {
    const double self = CpuSeconds(RUSAGE_SELF);
    const double children = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    work();
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.children = CpuSeconds(RUSAGE_CHILDREN) - children;
    cost.cpu = CpuSeconds(RUSAGE_SELF) - self + cost.children;
    return cost;
}

// The loader's work for every file; the prober is ended at the end, so its CPU is counted.
int ListThroughLoader(const std::vector<fs::path>& files) {
    int loaded = 0;
    for (const fs::path& file : files) {
        CPInfoItem item(win32::DecodeUtf8(file.string()));
        if (item.LoadMediaInfo() == 0) ++loaded;
    }
    MediaInfoProber::Shared().Stop();
    return loaded;
}

// One `mediainfo` run asking each file for its video and audio bit rates.
bool AskMediaInfo(const std::vector<fs::path>& files, const fs::path& folder) {
    const fs::path form = folder / "form.txt";
    std::ofstream(form) << "Video;%BitRate%\\n\r\nAudio;%BitRate%\\n\r\n";
    std::vector<std::string> args{"mediainfo", "--Inform=file://" + form.string()};
    for (const fs::path& file : files) args.push_back(file.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "mediainfo", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    const int count = argc > 1 ? std::atoi(argv[1]) : 60;
    testing_support::TempDir folder;
    const fs::path clip = folder.path() / "clip.mkv";
    media_fixtures::ClipSpec spec;  // 2 s of 320x240 pictures and a tone
    if (!media_fixtures::MakeClip(clip, spec)) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder.path() / ("clip-" + std::to_string(i) + ".mkv"));
        fs::copy_file(clip, files.back());
    }

    int loaded = 0;
    const Cost loader = Measure([&] { loaded = ListThroughLoader(files); });
    bool answered = false;
    const Cost mediainfo = Measure([&] { answered = AskMediaInfo(files, folder.path()); });
    if (!answered) {
        std::fprintf(stderr, "mediainfo did not run (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    std::printf("%d Matroska clips (2 s, 320x240), %d listed, %d prober start(s)\n", count, loaded,
                MediaInfoProber::Shared().Starts());
    std::printf("%-28s %8s %12s %8s\n", "", "CPU s", "of it child", "wall s");
    std::printf("%-28s %8.2f %12.2f %8.2f\n", "page's loader + prober", loader.cpu, loader.children, loader.wall);
    std::printf("%-28s %8.2f %12.2f %8.2f\n", "one mediainfo run", mediainfo.cpu, mediainfo.children, mediainfo.wall);
    const double target = 1.2 * mediainfo.cpu;
    std::printf("target: loader + prober CPU <= 1.2 x mediainfo's = %.2f s (%.2f x): %s\n", target,
                mediainfo.cpu > 0 ? loader.cpu / mediainfo.cpu : 0.0, loader.cpu <= target ? "met" : "MISSED");
    return 0;
}
