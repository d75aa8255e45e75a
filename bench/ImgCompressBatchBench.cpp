// Image compression batch: generated photos in each mode through CImgTaskManager (the pool and
// the image-conversion layer, as the page runs them) beside ImageMagick's convert with the same
// settings, `xargs -P` with the pool's worker count and the thread limit the pool gives each
// worker. convert gets `-define jpeg:optimize-coding=true`, which the layer sets on every JPEG.
// Ours and convert alternate, best of the repeats; prints the load before and after, the time
// ratio, the processor time (user and system; convert's counts its processes, less subject to
// what else runs), output sizes and identical files, and peak memory: ours beside the largest convert
// times the parallelism. Then the first photo's output bytes converted alone and in the batch
// (quick mode), and five 12000x9000 JPEGs with four workers beside convert run four at once,
// plain (as a user runs it) and with the optimised Huffman tables, with each pair's ratio.
// Run: build/bench/img_compress_batch_bench [images] [side] [repeats]   (19, 4000, 3)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgConvert.h"
#include "ProgramAllocator.h"
#include "TextConvert.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kOptimizeCoding{"-define", "jpeg:optimize-coding=true"};

struct Mode {
    const char* name;
    ImgConvertParam param;
    std::vector<std::string> convertArgs;  // between the source and the output
};

std::vector<Mode> Modes() {
    std::vector<Mode> modes;
    ImgConvertParam base;
    base.formatName = L"JPG";
    base.quality = 35;
    base.createSubFolder = false;
    Mode quick{"quick", base, {"-quality", "35"}};
    Mode ratio{"ratio 50%", base, {"-resize", "50%", "-quality", "35"}};
    ratio.param.percent = 50;
    Mode pixel{"pixel 640x480", base, {"-resize", "640x480!", "-quality", "35"}};
    pixel.param.width = 640;
    pixel.param.height = 480;
    Mode target{"target 100 KB", base, {"-quality", "35", "-define", "jpeg:extent=102400"}};
    target.param.targetSize = 102400;
    for (Mode* mode : {&quick, &ratio, &pixel, &target}) {
        mode->convertArgs.insert(mode->convertArgs.end(), kOptimizeCoding.begin(), kOptimizeCoding.end());
        modes.push_back(*mode);
    }
    return modes;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Load() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// Children run under Debian's policy, as a user's convert would: our library pointed this
// process's MAGICK_CONFIGURE_PATH at the program's policy, whose caps are for all workers together.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "MAGICK_CONFIGURE_PATH=", 22) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) == 0 ? pid : -1;
}

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ChildResult {
    bool ok = false;
    long peakKb = 0;  // the child's and its descendants' largest
    double cpuSeconds = 0;  // the child's and its descendants' user and system time
};

// A run's wall time (-1 when it failed) and the processor time it took, user and system.
struct Timing {
    double seconds = -1;
    double cpuSeconds = 0;
};

ChildResult Wait(pid_t pid) {
    ChildResult result;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return result;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    result.cpuSeconds = CpuSeconds(usage);
    return result;
}

// Runs each argument line through `xargs -L 1 -P parallel`.
ChildResult RunXargs(const fs::path& list, const std::vector<std::vector<std::string>>& lines,
                     const std::string& program, int parallel) {
    {
        std::ofstream out(list);
        for (const auto& line : lines) {
            for (size_t i = 0; i < line.size(); ++i) out << (i > 0 ? " " : "") << line[i];
            out << '\n';
        }
    }
    return Wait(Spawn({"/usr/bin/xargs", "-a", list.string(), "-L", "1", "-P", std::to_string(parallel), program}));
}

// The plasma photos, made `parallel` at a time: photo<i>.jpg, `size` ("4000x3000").
std::vector<fs::path> MakePhotos(const fs::path& folder, int count, const std::string& size, int parallel) {
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < count; ++i) {
        photos.push_back(folder / ("photo" + std::to_string(i) + ".jpg"));
        lines.push_back({"-size", size, "-seed", std::to_string(i + 1), "plasma:", "-quality", "92", photos.back().string()});
    }
    if (!RunXargs(folder / "make-list", lines, "/usr/bin/convert", parallel).ok) return {};
    return photos;
}

void FreshFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// convert over `sources` into a fresh `out`, `parallel` at once.
Timing RunConvert(const std::vector<fs::path>& sources, const std::vector<std::string>& args, const fs::path& out,
                  int parallel, long* largestKb) {
    FreshFolder(out);
    std::vector<std::vector<std::string>> lines;
    for (const fs::path& source : sources) {
        lines.push_back({source.string()});
        lines.back().insert(lines.back().end(), args.begin(), args.end());
        lines.back().push_back((out / (source.stem().string() + ".jpg")).string());
    }
    const auto start = Clock::now();
    const ChildResult run =
        RunXargs(out.parent_path() / (out.filename().string() + "-list"), lines, "/usr/bin/convert", parallel);
    if (largestKb != nullptr) *largestKb = run.peakKb;
    Timing timing;
    timing.cpuSeconds = run.cpuSeconds;
    if (run.ok) timing.seconds = Seconds(Clock::now() - start);
    return timing;
}

// Converts `sources` into a fresh `out` through a pool of `workers` (which also sizes the budgets).
Timing RunOurs(const std::vector<fs::path>& sources, const Mode& mode, const fs::path& out, int workers) {
    FreshFolder(out);
    CImgTaskManager manager(static_cast<unsigned>(workers) * 2);
    ImgConvertParam param = mode.param;
    param.outputDir = SStringW(FromUtf8(out.string()));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    for (const fs::path& source : sources) {
        CiImageItem item;
        item.path = SStringW(FromUtf8(source.string()));
        manager.CreateConvertTask(item, param, nullptr);
    }
    while (manager.HasAnyConversion()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Timing timing;
    timing.seconds = Seconds(Clock::now() - start);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    timing.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    return timing;
}

// The best wall time and the least processor time over the repeats that succeeded.
struct Best {
    double seconds = 1e30;
    double cpuSeconds = 1e30;
    void Take(const Timing& timing) {
        if (timing.seconds < 0) return;
        seconds = std::min(seconds, timing.seconds);
        cpuSeconds = std::min(cpuSeconds, timing.cpuSeconds);
    }
};

size_t FolderFiles(const fs::path& folder) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
    return n;
}

uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
    return total;
}

// Files of `a` whose bytes equal the same name in `b`.
size_t SameFiles(const fs::path& a, const fs::path& b) {
    size_t same = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        const fs::path other = b / entry.path().filename();
        same += fs::exists(other) && testing_support::FileBytes(entry.path()) == testing_support::FileBytes(other);
    }
    return same;
}

// The first photo's output alone and inside the whole batch with the pool's workers.
void AloneAgainstBatch(const fs::path& dir, const std::vector<fs::path>& photos, const Mode& quick, int workers) {
    const fs::path out = dir / "alone-batch";
    const fs::path first = out / (photos[0].stem().string() + ".jpg");
    RunOurs({photos[0]}, quick, out, workers);
    const uintmax_t alone = fs::exists(first) ? fs::file_size(first) : 0;
    RunOurs(photos, quick, out, workers);
    const uintmax_t batch = fs::exists(first) ? fs::file_size(first) : 0;
    std::printf("first photo, quick mode: %ju B alone, %ju B in the batch of %zu (%d workers)%s\n", alone, batch,
                photos.size(), workers, alone == batch && alone > 0 ? ", the same file" : "");
}

// Five 12000x9000 JPEGs with four workers, ours and convert's (plain and optimised), alternating.
void FiveLargeImages(const fs::path& dir, const Mode& quick, int repeats) {
    const fs::path folder = dir / "large";
    fs::create_directories(folder);
    const fs::path first = folder / "large0.jpg";
    // A small plasma scaled up: a real 108 MP plasma takes minutes to make.
    if (!testing_support::MakeImage({"-size", "1200x900", "plasma:", "-resize", "12000x9000!", "-quality", "92"}, first)) {
        std::fprintf(stderr, "cannot make %s\n", first.c_str());
        return;
    }
    std::vector<fs::path> sources{first};
    for (int i = 1; i < 5; ++i) {
        sources.push_back(folder / ("large" + std::to_string(i) + ".jpg"));
        fs::copy_file(first, sources.back());
    }
    const std::vector<std::string> plain{"-quality", "35"};
    Best ours, optimised, asUser;
    size_t oursFiles = 0, optimisedFiles = 0, userFiles = 0;
    for (int r = 0; r < repeats; ++r) {
        asUser.Take(RunConvert(sources, plain, dir / "large-plain", 4, nullptr));
        userFiles = FolderFiles(dir / "large-plain");
        const Timing theirs = RunConvert(sources, quick.convertArgs, dir / "large-convert", 4, nullptr);
        optimised.Take(theirs);
        optimisedFiles = FolderFiles(dir / "large-convert");
        const Timing mine = RunOurs(sources, quick, dir / "large-ours", 4);
        ours.Take(mine);
        oursFiles = FolderFiles(dir / "large-ours");
        // Neighbours share the machine's state: their ratio says more than two bests apart.
        std::printf("five 12000x9000 JPEGs, pair %d: ours %.2f s, convert with optimize-coding %.2f s (%.2f)\n", r + 1,
                    mine.seconds, theirs.seconds, mine.seconds / theirs.seconds);
    }
    std::printf("five 12000x9000 JPEGs, four at once: ours %zu of 5 in %.1f s, CPU %.1f s (%ju KB); convert with "
                "optimize-coding %zu of 5 in %.1f s, CPU %.1f s (%ju KB, ratio %.2f); plain convert %zu of 5 in "
                "%.1f s, CPU %.1f s (%ju KB)\n",
                oursFiles, ours.seconds, ours.cpuSeconds, FolderBytes(dir / "large-ours") / 1024, optimisedFiles,
                optimised.seconds, optimised.cpuSeconds, FolderBytes(dir / "large-convert") / 1024,
                ours.seconds / optimised.seconds, userFiles, asUser.seconds, asUser.cpuSeconds,
                FolderBytes(dir / "large-plain") / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    const int images = argc > 1 ? std::max(1, std::atoi(argv[1])) : 19;
    const int side = argc > 2 ? std::max(64, std::atoi(argv[2])) : 4000;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const int workers = CImgTaskManager::WorkerCountFor(hardware);
    const unsigned threadsPerImage = std::max(1u, hardware / static_cast<unsigned>(workers));
    // The same thread limit for convert as the layer gives each worker; set before any thread runs.
    setenv("MAGICK_THREAD_LIMIT", std::to_string(threadsPerImage).c_str(), 1);

    char pattern[] = "/tmp/pellora-img-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path cache = dir / "cache";
    fs::create_directories(cache);

    const std::string size = std::to_string(side) + "x" + std::to_string(side * 3 / 4);
    const std::vector<fs::path> sources = MakePhotos(dir / "photos", images, size, static_cast<int>(hardware));
    if (sources.empty()) {
        std::fprintf(stderr, "cannot make the photos\n");
        return 1;
    }
    std::printf("%d photos of %s, %u hardware threads: %d pool workers / xargs -P %d convert, %u threads each "
                "(MAGICK_THREAD_LIMIT), convert with -define jpeg:optimize-coding=true; best of %d\n",
                images, size.c_str(), hardware, workers, workers, threadsPerImage, repeats);
    std::printf("load before: %s\n", Load().c_str());
    // A first convert round while this process is small: a spawned child's peak memory counts
    // the parent's size at the spawn. It also warms the page cache for both.
    const std::vector<Mode> modes = Modes();
    long convertPeakKb = 0;
    for (const Mode& mode : modes) {
        long peakKb = 0;
        RunConvert(sources, mode.convertArgs, dir / "convert", workers, &peakKb);
        convertPeakKb = std::max(convertPeakKb, peakKb);
    }
    OnInitMagick("", cache.c_str(), 0);
    std::printf("%-14s %7s %7s %6s %9s %9s %6s %8s %8s %10s\n", "mode", "ours s", "conv s", "ratio", "ours CPU",
                "conv CPU", "ratio", "ours KB", "conv KB", "same files");
    for (const Mode& mode : modes) {
        Best ours, theirs;
        for (int r = 0; r < repeats; ++r) {
            ours.Take(RunOurs(sources, mode, dir / "ours", workers));
            theirs.Take(RunConvert(sources, mode.convertArgs, dir / "convert", workers, nullptr));
        }
        std::printf("%-14s %7.2f %7.2f %6.2f %9.2f %9.2f %6.2f %8ju %8ju %6zu of %zu\n", mode.name, ours.seconds,
                    theirs.seconds, ours.seconds / theirs.seconds, ours.cpuSeconds, theirs.cpuSeconds,
                    ours.cpuSeconds / theirs.cpuSeconds, FolderBytes(dir / "ours") / 1024,
                    FolderBytes(dir / "convert") / 1024, SameFiles(dir / "ours", dir / "convert"), sources.size());
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak memory: ours %ld KB (whole process), largest convert %ld KB x %d = %ld KB\n", self.ru_maxrss,
                convertPeakKb, workers, convertPeakKb * workers);
    std::printf("load after: %s\n", Load().c_str());
    AloneAgainstBatch(dir, sources, modes[0], workers);
    FiveLargeImages(dir, modes[0], repeats);
    std::printf("load at the end: %s\n", Load().c_str());
    fs::remove_all(dir);
    return 0;
}
